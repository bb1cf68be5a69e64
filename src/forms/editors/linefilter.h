#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// Holds a single-line field to its rule (see filterFieldEdit): what the user types, pastes or drops
// loses the characters outside the set and is cut to the limit. A value put in with load() is kept
// whole, and a longer one raises the limit to its length until the rule is set again.
class LineFilter : public QValidator
{
public:
    // Installs itself on `edit`, which it belongs to; the edit's own length limit is lifted so that
    // a paste is filtered before it is cut.
    explicit LineFilter(QLineEdit* edit);

    // `allowed` empty takes any character, `limit` 0 sets no limit.
    void setRule(const QString& allowed, int limit);
    void load(const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* m_edit;
    QString m_allowed;
    int m_limit = 0;
    int m_loadedLimit = 0;
    QString m_before; // the text before the edit being checked
    bool m_loading = false;
};
