#pragma once

#include <deque>
#include <initializer_list>

namespace vindrel::test_support {

// A scripted operation's answers, given in order; the last one repeats for ever.
template <class T>
class ScriptedAnswers {
public:
    ScriptedAnswers(std::initializer_list<T> answers) : answers_(answers) {}
    T next() {
        T answer = answers_.front();
        if (answers_.size() > 1) answers_.pop_front();
        return answer;
    }

private:
    std::deque<T> answers_;
};

}  // namespace vindrel::test_support
