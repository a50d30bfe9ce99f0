#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestro::ChatInline {

// Inline markdown of one piece of a reply (a paragraph, a heading, a list
// item, a quote, a table cell, a user's message), and the rule that turns
// inline code naming a project file into a link to it. Pure; safe on any
// thread. The views turn the marks into fonts and colours.

// A stretch of the shown text with one look.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
    bool emphasized = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    // The target as written (escapes and entities resolved); empty for none.
    QString link;

    bool sameLook(const Run& other) const {
        return emphasized == other.emphasized && strong == other.strong && code == other.code &&
               strikethrough == other.strikethrough && link == other.link;
    }
    bool operator==(const Run&) const = default;
};

// The text as shown (markup removed) and its runs, which cover it from
// start to end, neighbours differing in look.
struct Markup {
    QString text;
    QList<Run> runs;
};

// Interprets emphasis, strong emphasis, strikethrough (one or two tildes),
// code spans, links, autolinks, backslash escapes and entities the way a
// CommonMark inline parser with strikethrough does, over the whole text as
// one run of inline content: block syntax (a leading "#", "-" or ">") stays
// literal, and spaces and line breaks stay as written. Never fails; linear
// in the text for ordinary input.
Markup parse(QStringView text);

// Whether a path names something: none when nothing is there, else whether
// it is a folder. The file check goes through it (tests count calls).
using Probe = std::function<std::optional<bool>(const QString& path)>;
std::optional<bool> probeFileSystem(const QString& path);

// The path that inline code `code` would link to in `folder`, by the cheap
// tests alone (no file access): trimmed of whitespace; not empty, no space,
// a "." or "/" in it, under 300 characters; a trailing ":line" or
// ":line:column" dropped; an absolute path as it is, else under `folder`.
std::optional<QString> linkCandidate(QStringView code, const QString& folder);

// The file URL of the regular file that `code` names in `folder`, or none:
// linkCandidate, then one check that something exists there and is not a
// folder.
std::optional<QUrl> fileURL(QStringView code, const QString& folder, const Probe& probe = probeFileSystem);

} // namespace kestro::ChatInline
