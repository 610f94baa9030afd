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
        keyword_chars_.push_back(std::move(chars));
    }
}

bool KeywordStateMachineParser::matches_at(const std::u32string& text, std::size_t pos, std::size_t keyword) const
{
    const std::u32string& word = keyword_chars_[keyword];
    if (!py::upper_starts_with_at(text, pos, word)) {
        return false;
    }
    const std::size_t after = pos + word.size();
    return after >= text.size() || !py::is_alnum(text[after]);
}

std::u32string KeywordStateMachineParser::clean(std::u32string value) const
{
    value = py::strip(value, whitespace_);
    while (!value.empty() && separators_.contains(value.back())) {
        value.pop_back();
        value = py::strip(value, whitespace_);
    }
    return value;
}

QMap<QString, QString> KeywordStateMachineParser::parse(const QString& text) const
{
    enum class State { Searching, FoundKeyword, ReadingValue };

    const std::u32string chars = text.toStdU32String();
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
            if (matches_at(chars, pos, k)) {
                return k;
            }
        }
        return std::nullopt;
    };
    auto other_keyword_matches = [&](std::size_t pos) {
        for (std::size_t k = 0; k < keyword_chars_.size(); ++k) {
            if (keyword_chars_[k] != keyword_chars_[current] && matches_at(chars, pos, k)) {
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
