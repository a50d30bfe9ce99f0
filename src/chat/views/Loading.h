#pragma once

#include <QWidget>

namespace kestro {

class ChatCardLabel;

// The row a card shows while its data is fetched: a small spinner and what
// is being done ("Checking your limits…").
class Loading : public QWidget {
    Q_OBJECT
public:
    explicit Loading(const QString& label, QWidget* parent = nullptr);

    QString label() const;

private:
    ChatCardLabel* m_label;
};

} // namespace kestro
