/*
 * Works out how long a window activation waits and how often it may try, from a policy's fixed
 * spans and counts; it does no waiting itself. initialVerificationDelay supplies the wait before
 * the first focus check, and verificationDelay takes that value for check 0 and picks each later
 * wait from the previous check's status. The two maximum functions add the same fields up into
 * upper bounds. Sums and products there are whole nanoseconds and throw on overflow instead of
 * wrapping.
 */
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"

#include <cassert>
#include <cmath>
#include <stdexcept>

namespace vindrel {
namespace {

using Duration = WindowActivationRetryPolicy::Duration;
using std::chrono::milliseconds;

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Signed overflow is undefined in C++, so the builtin detects it before a bad sum can be used.
    if (__builtin_add_overflow(a, b, &sum)) throw std::overflow_error("activation policy count overflows");
    return sum;
}

Duration checkedSum(Duration a, Duration b) { return Duration(checkedAdd(a.count(), b.count())); }

Duration checkedTimes(Duration duration, std::int64_t factor) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(duration.count(), factor, &product))
        throw std::overflow_error("activation policy duration overflows");
    return Duration(product);
}

// Elapsed time since `start` in whole milliseconds. A span too long for the nanosecond range saturates at
// its largest value, which no budget exceeds, so the comparison with any budget still comes out right.
Duration elapsedWholeMilliseconds(TimeInterval start, TimeInterval now) {
    const double elapsed = now - start;
    // Written as a negation so that NaN, for which every ordered comparison is false, also ends
    // here.
    if (!(elapsed > 0)) return Duration::zero();
    constexpr std::int64_t nanosecondsPerMillisecond = 1'000'000;
    constexpr std::int64_t largestMilliseconds = Duration::max().count() / nanosecondsPerMillisecond;
    const double rounded = std::round(elapsed * 1000.0);
    // Tested before the cast, because converting a double outside the integer's range is
    // undefined. NaN is already gone, and infinity ends here. An elapsed 0.0504 s rounds to 50 and
    // becomes 50,000,000 ns.
    if (!(rounded <= static_cast<double>(largestMilliseconds))) return Duration::max();
    return Duration(static_cast<std::int64_t>(rounded) * nanosecondsPerMillisecond);
}

}  // namespace

WindowActivationRetryPolicy::WindowActivationRetryPolicy(
    Duration newlyActivatedSettleBudget_, Duration spaceStabilityWait_, Duration spaceStabilityPollInterval_,
    Duration selectionRetryInterval_, std::int64_t unresolvedTargetRereads_, std::int64_t selectionReads_,
    std::int64_t previewFrontmostPolls_, std::int64_t previewSelectionReads_, Duration frontmostSettleDelay_,
    Duration retryDelay_, std::vector<Duration> passiveVerificationDelays_, std::int64_t maximumReactivations_)
    : newlyActivatedSettleBudget(newlyActivatedSettleBudget_),
      spaceStabilityWait(spaceStabilityWait_),
      spaceStabilityPollInterval(spaceStabilityPollInterval_),
      selectionRetryInterval(selectionRetryInterval_),
      unresolvedTargetRereads(unresolvedTargetRereads_),
      selectionReads(selectionReads_),
      previewFrontmostPolls(previewFrontmostPolls_),
      previewSelectionReads(previewSelectionReads_),
      frontmostSettleDelay(frontmostSettleDelay_),
      retryDelay(retryDelay_),
      passiveVerificationDelays(std::move(passiveVerificationDelays_)),
      maximumReactivations(maximumReactivations_) {
    // At least one read of each kind also keeps the two subtractions in
    // maximumWaitPerActivationCall from making its pause count negative.
    if (selectionReads < 1 || previewSelectionReads < 1)
        throw std::invalid_argument("an activation policy needs at least one selection read");
    if (unresolvedTargetRereads < 0 || previewFrontmostPolls < 0 || maximumReactivations < 0)
        throw std::invalid_argument("an activation policy count is negative");
}

const WindowActivationRetryPolicy& WindowActivationRetryPolicy::standard() {
    // Arguments are matched by position and many share a type, so swapping two would compile
    // unnoticed. The static local is built once, on first use, even with several threads calling.
    static const WindowActivationRetryPolicy policy(milliseconds(120), milliseconds(800), milliseconds(20),
                                                    milliseconds(40), 2, 3, 4, 4, milliseconds(60), milliseconds(60),
                                                    {milliseconds(180), milliseconds(250)}, 2);
    return policy;
}

std::int64_t WindowActivationRetryPolicy::verificationCount() const {
    // Check 0 uses the initial delay and each passive delay adds one check, so the standard two
    // delays give three checks.
    return checkedAdd(static_cast<std::int64_t>(passiveVerificationDelays.size()), 1);
}

std::int64_t WindowActivationRetryPolicy::maximumActivationCalls() const { return checkedAdd(maximumReactivations, 1); }

bool WindowActivationRetryPolicy::allowsReactivation(std::int64_t afterActivationCalls) const {
    // With two reactivations the limit is three calls: another is allowed after one or two,
    // refused after three.
    return afterActivationCalls < maximumActivationCalls();
}

Duration WindowActivationRetryPolicy::initialVerificationDelay(bool applicationWasFrontmost,
                                                               std::optional<TimeInterval> settleStartedAt,
                                                               TimeInterval now) const {
    if (applicationWasFrontmost) return frontmostSettleDelay;
    // A 120 ms budget whose settling began 45 ms ago leaves 75 ms; without a settle start the
    // whole budget is waited.
    return remaining(newlyActivatedSettleBudget, settleStartedAt, now);
}

Duration WindowActivationRetryPolicy::remaining(Duration budget, std::optional<TimeInterval> since, TimeInterval now) {
    if (!since) return budget;
    const Duration elapsed = elapsedWholeMilliseconds(*since, now);
    // Subtracting only when less has elapsed keeps the result positive, and a saturated elapsed
    // time falls through to zero.
    if (elapsed < budget) return budget - elapsed;
    return Duration::zero();
}

Duration WindowActivationRetryPolicy::verificationDelay(
    std::int64_t checkIndex, Duration initialDelay, const std::optional<WindowFocusVerificationResult>& previous) const {
    if (checkIndex < 1) return initialDelay;
    using enum WindowFocusVerificationStatus;
    // No previous result, or one of these three statuses, gets the plain retry delay. Any other
    // status gets the passive list: in the standard policy 180 ms before check 1 and 250 ms before
    // check 2.
    if (!previous || previous->status == matched || previous->status == blockedByModalWindow ||
        previous->status == differentWindow)
        return retryDelay;
    const auto index = static_cast<std::size_t>(checkIndex - 1);
    // Stops the program only where assertions are enabled; with NDEBUG defined it vanishes and the
    // clamp below decides.
    assert(index < passiveVerificationDelays.size() && "verification check beyond the policy's count");
    // Past the list (a caller's mistake) the last delay repeats rather than reading outside it.
    if (index >= passiveVerificationDelays.size())
        return passiveVerificationDelays.empty() ? retryDelay : passiveVerificationDelays.back();
    return passiveVerificationDelays[index];
}

Duration WindowActivationRetryPolicy::maximumWaitPerActivationCall() const {
    // A run of n reads has n - 1 pauses between them, hence the two subtractions, while rereads
    // and polls count in full. The standard policy gives 2 + 3 - 1 + 4 + 4 - 1 = 11 pauses of 40
    // ms, or 440 ms.
    std::int64_t pauses = checkedAdd(unresolvedTargetRereads, selectionReads);
    pauses = checkedAdd(pauses, -1);
    pauses = checkedAdd(pauses, previewFrontmostPolls);
    pauses = checkedAdd(pauses, previewSelectionReads);
    pauses = checkedAdd(pauses, -1);
    return checkedTimes(selectionRetryInterval, pauses);
}

Duration WindowActivationRetryPolicy::maximumScheduledWait() const {
    Duration total = Duration::zero();
    // verificationDelay may choose either the listed delay or the retry delay, so the bound takes
    // the larger one for each check.
    for (const Duration delay : passiveVerificationDelays) total = checkedSum(total, std::max(delay, retryDelay));
    total = checkedSum(total, spaceStabilityWait);
    total = checkedSum(total, checkedTimes(newlyActivatedSettleBudget, 2));
    // For the standard policy the total runs 430 ms of passive delays, plus 800 for space
    // stability, 240 for settling, three calls at 440 and finally 60, which makes 2850 ms.
    total = checkedSum(total, checkedTimes(maximumWaitPerActivationCall(), maximumActivationCalls()));
    total = checkedSum(total, frontmostSettleDelay);
    return total;
}

TimeInterval WindowActivationRetryPolicy::seconds(Duration duration) {
    // The only step into floating point, giving 0.18 for 180 ms; budget arithmetic should be done
    // before it.
    return std::chrono::duration<double>(duration).count();
}

}  // namespace vindrel
