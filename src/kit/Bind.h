#pragma once

#include <QObject>

#include <utility>

namespace kestro {

// Applies a model's value to a view now and again after each change signal,
// for as long as both live: the connection has the view as its context, so
// it ends with the view (or with the model). `apply` receives the model.
//
//     bind(&chat, &ClaudeChat::stateChanged, label, [label](ClaudeChat& c) {
//         label->setText(stateText(c.state()));
//     });
template <typename Model, typename Signal, typename Apply>
QMetaObject::Connection bind(Model* model, Signal changed, QObject* view, Apply apply) {
    apply(*model);
    return QObject::connect(model, changed, view, [model, apply = std::move(apply)] { apply(*model); });
}

} // namespace kestro
