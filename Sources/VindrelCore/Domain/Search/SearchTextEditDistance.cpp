/*
 * Looks for a single edit in one pass over the characters, with no distance table: skip the shared
 * start, step over one difference, then demand equal tails.
 */
#include "VindrelCore/Domain/Search/SearchTextEditDistance.hpp"

#include <algorithm>
#include <vector>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"

namespace vindrel {

bool SearchTextEditDistance::isAtMostOne(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> left = search_characters::split(a);
    const std::vector<std::string_view> right = search_characters::split(b);
    const std::size_t m = left.size();
    const std::size_t n = right.size();
    if (std::min(m, n) < 4 || std::max(m, n) - std::min(m, n) > 1) return false;
    std::size_t i = 0;
    while (i < m && i < n && left[i] == right[i]) ++i;
    if (i == m || i == n) return m != n;
    // The longer side alone steps over its character, or both sides when the lengths are equal:
    // 'notes' and 'noes' go on to compare 'es' with 'es'.
    std::size_t li = i + (m >= n ? 1 : 0);
    std::size_t ri = i + (n >= m ? 1 : 0);
    while (li < m && ri < n) {
        if (left[li] != right[ri]) return false;
        ++li;
        ++ri;
    }
    return 1 + (m - li) + (n - ri) == 1;
}

}  // namespace vindrel
