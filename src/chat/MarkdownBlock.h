#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kestro {

// One block of an agent's reply as the chat's own markdown parser
// (MarkdownParser) splits it; inline markup inside the texts is left as
// written.
struct MarkdownBlock {
    // Lines joined with line feeds, each as written, indentation included.
    struct Paragraph {
        QString text;
        bool operator==(const Paragraph&) const = default;
    };
    // Level 1 to 6; the text without its hashes and surrounding whitespace.
    struct Heading {
        int level = 1;
        QString text;
        bool operator==(const Heading&) const = default;
    };
    struct ListItem {
        // Nesting, 0 to 4, from the item's indentation.
        int depth = 0;
        // None for a bullet; the number as written and "." for a numbered
        // item (also when it was written with ")").
        std::optional<QString> marker;
        // None without a task box; whether the box is ticked.
        std::optional<bool> checked;
        // After the marker and the box, not trimmed, continuation lines
        // appended.
        QString text;
        bool operator==(const ListItem&) const = default;
    };
    // Consecutive items, flat, each with its depth.
    struct List {
        QList<ListItem> items;
        bool operator==(const List&) const = default;
    };
    struct Quote {
        QString text;
        bool operator==(const Quote&) const = default;
    };
    // A fenced block: the word after the opening fence, if any, and the
    // lines between the fences as written.
    struct Code {
        std::optional<QString> language;
        QString text;
        bool operator==(const Code&) const = default;
    };
    // A pipe table; a row may have any number of cells.
    struct Table {
        QStringList header;
        QList<QStringList> rows;
        bool operator==(const Table&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };

    std::variant<Paragraph, Heading, List, Quote, Code, Table, Rule> value;

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const MarkdownBlock&) const = default;
};

} // namespace kestro
