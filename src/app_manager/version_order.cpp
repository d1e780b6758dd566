/*
 * Compares two version texts on three levels: split_parts cuts them at the dots, compare_parts
 * weighs a pair of parts by leading number and then suffix, and compare_natural settles remaining
 * text run by run. The first pair that differs decides, so 1.10 against 1.9.3 ends at 10 over 9
 * and the 3 is not looked at. Runs hold iterators into a code point list, not copies, so that list
 * has to outlive them unchanged.
 */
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

// "b12c" gives three runs, "b", "12" and "c"; an empty text gives none. Each run holds at least
// one character, which compare_runs relies on when it reads the first.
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
    // Stops at the first difference or at the end of the shorter range; when one range is the
    // start of the other, the shorter is lower.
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
    // With leading zeros gone, the longer text is the larger number, so characters matter only at
    // equal length: 007 against 12 is length 1 against 2. Both 0 and 000 shrink to nothing and are
    // equal.
    if (left_length != right_length)
        return left_length < right_length ? -1 : 1;
    return compare_code_points(left_begin, left.end, right_begin, right.end);
}

int compare_runs(const Run& left, const Run& right)
{
    if (left.digits && right.digits)
        return compare_numbers(left, right);
    // A digit run and a text run cannot share a first character, so this case has no equal
    // outcome.
    if (left.digits != right.digits)
        return *left.begin < *right.begin ? -1 : 1;
    return compare_code_points(left.begin, left.end, right.begin, right.end);
}

// The whole order of runs: pairs of runs in turn, then fewer runs is lower.
int compare_natural(const CodePoints& left_text, const CodePoints& right_text)
{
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

// One part between dots: its leading number, if any, and what follows it.
struct Part {
    CodePoints number;
    CodePoints suffix;
    CodePoints text;
};

Part split_part(const CodePoints& text)
{
    const auto number_end =
        std::find_if(text.cbegin(), text.cend(), [](uint c) { return !is_digit(c); });
    return {CodePoints(text.cbegin(), number_end), CodePoints(number_end, text.cend()), text};
}

std::vector<Part> split_parts(const QString& version)
{
    std::vector<Part> parts;
    for (const QStringView part : QStringView(version).split(u'.'))
        parts.push_back(split_part(part.toUcs4()));
    return parts;
}

int compare_parts(const Part& left, const Part& right)
{
    // A part without a number against one with: by their first characters, as runs compare.
    if (left.number.isEmpty() || right.number.isEmpty())
        return compare_natural(left.text, right.text);
    const Run left_number{true, left.number.cbegin(), left.number.cend()};
    const Run right_number{true, right.number.cbegin(), right.number.cend()};
    if (const int order = compare_numbers(left_number, right_number); order != 0)
        return order;
    // A suffix marks a version before the bare number: 1.0-beta comes before 1.0.
    if (left.suffix.isEmpty() != right.suffix.isEmpty())
        return left.suffix.isEmpty() ? 1 : -1;
    // Two bare numbers arrive with empty suffixes, which have no runs and compare equal. With
    // suffixes, 1-rc2 is below 1-rc10 because the run 2 is below the run 10.
    return compare_natural(left.suffix, right.suffix);
}

} // namespace

int compare_versions(const QString& left, const QString& right)
{
    const std::vector<Part> left_parts = split_parts(left);
    const std::vector<Part> right_parts = split_parts(right);
    // A missing part counts as 0: 1, 1.0 and 1.0.0.0 are one version.
    static const Part zero = split_part(QStringLiteral("0").toUcs4());
    // Going up to the longer length lets extra parts count: 1 against 1.0.1 compares 0 with 0,
    // then 0 with 1, and is lower.
    const size_t count = std::max(left_parts.size(), right_parts.size());
    for (size_t i = 0; i < count; ++i) {
        const Part& left_part = i < left_parts.size() ? left_parts[i] : zero;
        const Part& right_part = i < right_parts.size() ? right_parts[i] : zero;
        if (const int order = compare_parts(left_part, right_part); order != 0)
            return order;
    }
    return 0;
}
