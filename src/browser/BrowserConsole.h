#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QWebEnginePage;

namespace kestro {

// What a browser tab's pages wrote to their console, with their uncaught
// errors, failed resource loads and unhandled promise rejections: the newest
// 300 messages. The record belongs to the tab and survives navigation.
//
// The page side is a hook script injected at the start of every document of
// the main frame. It wraps console.log/info/warn/error/debug and posts each
// message as {level, text} to window.webkit.messageHandlers.kestroConsole,
// a handler object that the same script provides; the handler hands the
// message to the application through the page's console channel, marked so
// that the tab can tell it from the page's own output. Every other console
// function that prints (assert, dir, table, trace, count, group, timeLog
// and the rest) is wrapped too, unrecorded, so that each hands the engine
// the cut text and no message leaves the page whole. The same script
// fixes window.__kestroPost, the channel page scripts post their outcome
// through, before the page's own scripts can replace what it uses.
class BrowserConsole : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QString level;
        QString text;
        QDateTime date;
    };

    static constexpr int kLimit = 300;
    static constexpr int kLongestText = 4000;
    // The most UTF-16 units of a page script's value or error that leave the
    // page (with a mark that it was cut): room for any result a tool keeps.
    static constexpr int kLongestResult = 800000;
    // The most of any console message the tab looks at: the page's own
    // output and that of frames the hook does not reach.
    static constexpr int kLongestMessage = 16000;

    explicit BrowserConsole(QObject* parent = nullptr);

    // Adds the hook script to the page; every new document of its main frame
    // runs it before the page's own scripts. The documents of the frames
    // below get a script that cuts what they hand their console.
    void attach(QWebEnginePage* page);

    // A message the page's console channel delivered. True when it was a
    // post of the hook (recorded, or dropped when malformed), false when it
    // was the page's own console output or the engine's.
    //
    // The engine reports uncaught errors and rejections there too, with
    // their real message: `error` says it came at the error level, and
    // `mainDocument` that it came from the main frame's document. Code the
    // page did not load itself (what a tool runs, and the callbacks that
    // code leaves behind) has its errors told to the page as "Script error."
    // only and its rejections not told at all; the engine's report then
    // gives the hook's entry its message, or records the rejection.
    bool receiveConsoleMessage(const QString& message, bool error = false, bool mainDocument = false);

    // One posted message body: a dictionary with a text under "text" and,
    // optionally, a level under "level" ("log" when missing or not text).
    // True when it was recorded.
    bool receive(const QVariant& body);
    void append(const QString& level, const QString& text);

    const QList<Entry>& entries() const { return m_entries; }
    void clear();

    // The clock that stamps entries; tests replace it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    static QString hookScript();

    // The posted outcome of a page script (see PageScriptCall) when the
    // message is one; none for any other message.
    static std::optional<QByteArray> scriptResult(const QString& message);

Q_SIGNALS:
    void entriesChanged();

private:
    // What the engine's next report may be, after the hook's last post.
    enum class Awaiting {
        nothing,
        uncaught, // the message of a hidden error the hook recorded
        echo,     // the engine's own report of a rejection the hook recorded
    };

    QList<Entry> m_entries;
    Awaiting m_awaiting = Awaiting::nothing;
    std::function<QDateTime()> m_clock;
};

} // namespace kestro
