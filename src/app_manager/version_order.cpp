#include "app_manager/version_order.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace {

using CodePoints = QList<uint>;

struct Run {
    bool digits = false;
    CodePoints::const_iterator begin;
    CodePoints::const_iterator end;
};

bool is_digit(uint c)
{
    return c >= uint('0') && c <= uint('9');
}

std::vector<Run> split_runs(const CodePoints& text)
{
    std::vector<Run> runs;
    auto position = text.cbegin();
    while (position != text.cend()) {
        const bool digits = is_digit(*position);
        auto run_end =
            std::find_if(position, text.cend(), [digits](uint c) { return is_digit(c) != digits; });
        runs.push_back({digits, position, run_end});
        position = run_end;
    }
    return runs;
}

template <typename Iterator>
int compare_code_points(Iterator left_begin, Iterator left_end, Iterator right_begin,
                        Iterator right_end)
{
    const auto [left_stop, right_stop] =
        std::mismatch(left_begin, left_end, right_begin, right_end);
    if (left_stop != left_end && right_stop != right_end)
        return *left_stop < *right_stop ? -1 : 1;
    if (left_stop == left_end)
        return right_stop == right_end ? 0 : -1;
    return 1;
}

// Compared as digit texts, so a run of any length works without converting it to a number.
int compare_numbers(const Run& left, const Run& right)
{
    const auto not_zero = [](uint c) {
        return c != uint('0');
    };
    const auto left_begin = std::find_if(left.begin, left.end, not_zero);
    const auto right_begin = std::find_if(right.begin, right.end, not_zero);
    const auto left_length = std::distance(left_begin, left.end);
    const auto right_length = std::distance(right_begin, right.end);
    if (left_length != right_length)
        return left_length < right_length ? -1 : 1;
    return compare_code_points(left_begin, left.end, right_begin, right.end);
}

int compare_runs(const Run& left, const Run& right)
{
    if (left.digits && right.digits)
        return compare_numbers(left, right);
    if (left.digits != right.digits)
        return *left.begin < *right.begin ? -1 : 1;
    return compare_code_points(left.begin, left.end, right.begin, right.end);
}

} // namespace

int compare_versions(const QString& left, const QString& right)
{
    const CodePoints left_text = left.toUcs4();
    const CodePoints right_text = right.toUcs4();
    const std::vector<Run> left_runs = split_runs(left_text);
    const std::vector<Run> right_runs = split_runs(right_text);
    const size_t common = std::min(left_runs.size(), right_runs.size());
    for (size_t i = 0; i < common; ++i) {
        if (const int order = compare_runs(left_runs[i], right_runs[i]); order != 0)
            return order;
    }
    if (left_runs.size() == right_runs.size())
        return 0;
    return left_runs.size() < right_runs.size() ? -1 : 1;
}
