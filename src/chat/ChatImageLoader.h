#pragma once

#include "chat/engine/ChatImage.h"

#include <QImage>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestro::ChatImageLoader {

// The most bytes read or fetched for one image; a larger one shows the
// placeholder.
constexpr qint64 kMostBytes = 64LL * 1024 * 1024;

// Where an image comes from, in the order it is tried: its inline bytes,
// else a local file, else a web address.
enum class Source { data, file, web, none };
Source source(const ChatImage& image);

// The decoded image of inline bytes, or of a local file read as a regular
// file only (a FIFO or a device named by a tool result is refused, never
// waited on); null when it cannot be read or decoded. It can take long:
// call it off the main thread.
QImage decodeLocal(const ChatImage& image);
// Bytes as an image; null when they are none.
QImage decode(const QByteArray& bytes);

// What a view keeps of a picture it shows small: `image` at no more than
// `most` device pixels across (a side of 0 bounds nothing), scaled smoothly
// and never up. Its device pixel ratio shrinks by the same factor, so it
// is laid out at the size of the whole picture. A picture inside the bounds
// comes back as it is. A screenshot kept whole costs 8 MB; a transcript
// may show hundreds. Call it off the main thread.
QImage shrunk(QImage image, QSize most);
// decodeLocal() at no more than `most` device pixels across, as above.
QImage decodeLocal(const ChatImage& image, QSize most);
// Whether `kept` is such a smaller copy: its source holds more detail
// (decoded pictures have a ratio of 1).
inline bool isShrunk(const QImage& kept) { return kept.devicePixelRatio() < 1.0; }

// How long a web image may go without progress.
constexpr int kFetchTimeoutMs = 30000;
// A web image being fetched; null once it finished.
using Fetch = QPointer<QObject>;
// Starts fetching a web image: a redirect only to an equally safe scheme,
// the time-out above, and an abort once more than kMostBytes come; then
// decodes it off the main thread. `done` gets the image on `receiver`'s
// thread, null when the fetch failed or the bytes are no image, and is
// dropped when the receiver is gone by then. Returns the fetch, to abort
// it. Main thread only.
Fetch fetchImage(const QUrl& url, QObject* receiver, std::function<void(QImage)> done);
// Ends a fetch that has not finished (its `done` gets a null image).
void abort(const Fetch& fetch);

// Whether a viewer offers to open the address as a page: only web pages
// (http and https); a javascript: or data: address from a tool result
// must not load in the browser the agent drives.
bool opensAsPage(const QUrl& url);
// Whether the address is fetched for a thumbnail (http, https and data).
bool isFetched(const QUrl& url);

} // namespace kestro::ChatImageLoader
