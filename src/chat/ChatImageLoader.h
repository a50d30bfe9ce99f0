#pragma once

#include "chat/engine/ChatImage.h"

#include <QImage>
#include <QUrl>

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

// Whether a viewer offers to open the address as a page: only web pages
// (http and https); a javascript: or data: address from a tool result
// must not load in the browser the agent drives.
bool opensAsPage(const QUrl& url);
// Whether the address is fetched for a thumbnail (http, https and data).
bool isFetched(const QUrl& url);

} // namespace kestro::ChatImageLoader
