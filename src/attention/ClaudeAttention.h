#pragma once

#include <QString>

namespace kestro {

// The agents that wait for the user. For now only what the console needs:
// removing a pane's waiting mark and the hooks question before an agent
// starts.
class ClaudeAttention {
public:
    // The folder of the attention files: <support>/Attention.
    static QString directory();
    // Deletes the attention file of a pane (its pane key, a lower-case UUID
    // string). A missing file, a failed removal or a key that is no UUID is
    // ignored.
    static void clear(const QString& pane);
    // Whether the agent's hooks are active. Neither asks the user nor touches
    // the user's Claude settings yet, so the answer is always false.
    static bool installHooks(bool asking);
};

} // namespace kestro
