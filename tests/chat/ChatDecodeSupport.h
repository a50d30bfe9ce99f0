#pragma once

#include "chat/engine/ChatJson.h"
#include "chat/engine/ChatProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::test {

// Decodes one line written as JSON text.
inline QList<ChatEvent> live(const std::string& json) { return ChatProtocol::decode(json, false); }
inline QList<ChatEvent> stored(const std::string& json) { return ChatProtocol::decode(json, true); }

// The single event of a line, of the expected kind (the test fails otherwise).
template <typename T> T only(const QList<ChatEvent>& events) {
    EXPECT_EQ(events.size(), 1);
    if (events.size() != 1 || !events.first().is<T>()) {
        ADD_FAILURE() << "unexpected event kind";
        return T{};
    }
    return *events.first().as<T>();
}

// Parses a JSON object for the content functions that take one.
class Json {
public:
    explicit Json(const std::string& text) : m_text(text) {
        m_object = m_parser.parse(m_text).get_object().value();
    }
    const ChatJson::Object& operator*() const { return m_object; }

private:
    std::string m_text;
    simdjson::dom::parser m_parser;
    ChatJson::Object m_object;
};

} // namespace kestro::test
