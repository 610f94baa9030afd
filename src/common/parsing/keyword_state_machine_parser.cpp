#include "common/parsing/keyword_state_machine_parser.h"

#include "cores/errors.h"

#include <optional>

namespace tessara {

KeywordStateMachineParser::KeywordStateMachineParser(const QStringList& keywords, const QString& separators,
                                                     const QString& whitespace)
    : keywords_(keywords), separators_(separators), whitespace_(whitespace)
{
    for (const QString& keyword : keywords) {
        std::u32string chars = keyword.toStdU32String();
        if (chars.empty()) {
            throw InvalidArgumentError("keyword must not be empty");
        }
        for (char32_t c : chars) {
            if (py::upper(c) != c) {
                throw InvalidArgumentError(QStringLiteral("keyword must be upper case: ") + keyword);
            }
        }
        std::size_t first = keyword_chars_.size();
        for (std::size_t k = 0; k < keyword_chars_.size(); ++k) {
            if (keyword_chars_[k] == chars) {
                first = k;
                break;
            }
        }
        same_as_.push_back(first);
        keyword_chars_.push_back(std::move(chars));
    }
}

bool KeywordStateMachineParser::matches_at(const std::u32string& text, const std::u32string& upper, std::size_t pos,
                                           std::size_t keyword) const
{
    // Each character is upper-cased by itself, so the text and its upper
    // case have the same length and every character keeps its place.
    const std::u32string& word = keyword_chars_[keyword];
    if (pos >= upper.size() || upper[pos] != word.front() || upper.size() - pos < word.size() ||
        std::u32string_view(upper).substr(pos, word.size()) != word) {
        return false;
    }
    const std::size_t after = pos + word.size();
    return after >= text.size() || !py::is_alnum(text[after]);
}

std::u32string KeywordStateMachineParser::clean(std::u32string value) const
{
    // White space off both ends, then each trailing separator with the white
    // space before it; the front stays as the first trim left it.
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && whitespace_.contains(value[begin])) {
        ++begin;
    }
    while (end > begin && whitespace_.contains(value[end - 1])) {
        --end;
    }
    while (end > begin && separators_.contains(value[end - 1])) {
        --end;
        while (end > begin && whitespace_.contains(value[end - 1])) {
            --end;
        }
    }
    return value.substr(begin, end - begin);
}

QMap<QString, QString> KeywordStateMachineParser::parse(const QString& text) const
{
    enum class State { Searching, FoundKeyword, ReadingValue };

    const std::u32string chars = text.toStdU32String();
    std::u32string upper(chars.size(), U'\0');
    for (std::size_t i = 0; i < chars.size(); ++i) {
        upper[i] = py::upper(chars[i]);
    }
    QMap<QString, QString> values;
    State state = State::Searching;
    std::size_t current = 0;
    std::u32string value;

    auto store = [&] {
        const std::u32string cleaned = clean(value);
        if (!cleaned.empty()) {
            values.insert(keywords_[current], QString::fromStdU32String(cleaned));
        }
        value.clear();
    };
    auto first_match = [&](std::size_t pos) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < keyword_chars_.size(); ++k) {
            if (matches_at(chars, upper, pos, k)) {
                return k;
            }
        }
        return std::nullopt;
    };
    auto other_keyword_matches = [&](std::size_t pos) {
        for (std::size_t k = 0; k < keyword_chars_.size(); ++k) {
            if (same_as_[k] != same_as_[current] && matches_at(chars, upper, pos, k)) {
                return true;
            }
        }
        return false;
    };

    std::size_t i = 0;
    while (i < chars.size()) {
        switch (state) {
        case State::Searching:
            if (const auto found = first_match(i)) {
                current = *found;
                state = State::FoundKeyword;
                i += keyword_chars_[current].size();
            } else {
                ++i;
            }
            break;
        case State::FoundKeyword:
            if (separators_.contains(chars[i]) || whitespace_.contains(chars[i])) {
                ++i;
            } else {
                // The value begins here, and is read like any other character
                // of a value: when another keyword stands here the value is
                // empty ("NAME= CLASS=240404" has no name, not the name
                // "CLASS=240404").
                state = State::ReadingValue;
            }
            break;
        case State::ReadingValue:
            if (other_keyword_matches(i)) {
                // The same place is looked at again for the keyword it holds.
                store();
                state = State::Searching;
            } else {
                value.push_back(chars[i]);
                ++i;
            }
            break;
        }
    }
    if (state == State::ReadingValue) {
        store();
    }
    return values;
}

}  // namespace tessara
