/*
 * Keeps a list of observers and calls the matching ones when a notification is posted.
 * addObserver() returns a token that holds the observer's id and a weak pointer to the centre, and
 * the token's reset or destruction removes the entry. post() copies the matching entries under the
 * lock and calls their handlers after releasing it, so a handler may add, remove or post.
 */
#include "VindrelCore/Support/NotificationCenter.hpp"

#include <algorithm>
#include <utility>

namespace vindrel {

NotificationObserverToken::NotificationObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id)
    : center_(std::move(center)), id_(id) {}

// Zeroing the source's id leaves one owner of the registration, so destroying the moved-from token
// removes nothing.
NotificationObserverToken::NotificationObserverToken(NotificationObserverToken&& other) noexcept
    : center_(std::move(other.center_)), id_(std::exchange(other.id_, 0)) {}

NotificationObserverToken& NotificationObserverToken::operator=(NotificationObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::move(other.center_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

NotificationObserverToken::~NotificationObserverToken() { reset(); }

void NotificationObserverToken::reset() {
    if (id_ == 0) return;
    // A token may outlive its centre; there is then nothing left to unregister from.
    if (auto center = center_.lock()) center->removeObserver(id_);
    id_ = 0;
    center_.reset();
}

std::shared_ptr<NotificationCenter> NotificationCenter::create() {
    // The constructor is private, which rules out make_shared. Shared ownership is needed because
    // addObserver() calls weak_from_this().
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

const std::shared_ptr<NotificationCenter>& NotificationCenter::shared() {
    static const std::shared_ptr<NotificationCenter> center = create();
    return center;
}

NotificationObserverToken NotificationCenter::addObserver(std::string name, const void* object, Handler handler) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    // The handler and the removed flag are shared with the copies post() makes, so a handler that
    // unregisters itself stays alive until it returns.
    entries_.push_back(Entry{id, std::move(name), object, std::make_shared<Handler>(std::move(handler)),
                             std::make_shared<bool>(false)});
    return NotificationObserverToken(weak_from_this(), id);
}

void NotificationCenter::post(const Notification& notification) {
    // Observers added by a handler are not in this list and first hear the next post.
    std::vector<Entry> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.name == notification.name && (entry.object == nullptr || entry.object == notification.object))
                matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        // An observer removed by an earlier handler of this same post is not called.
        bool removed;
        {
            std::lock_guard lock(mutex_);
            // The flag is a plain bool that removeObserver() writes under the same mutex, so it
            // must be read under it too.
            removed = *entry.removed;
        }
        if (!removed) (*entry.handler)(notification);
    }
}

void NotificationCenter::post(std::string_view name, const void* object) {
    post(Notification{std::string(name), object, {}});
}

void NotificationCenter::removeObserver(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& entry) { return entry.id == id; });
    // An unknown or already removed id is ignored.
    if (found == entries_.end()) return;
    *found->removed = true;
    entries_.erase(found);
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace vindrel
