/*
 * Holds a line edit to a character set and length by acting as its validator: validate() passes
 * each change and the text before it to filterFieldEdit and hands back the result as acceptable.
 * load() sets m_loading so that its text passes unchanged.
 */
#include "forms/editors/linefilter.h"

#include "forms/editors/core/fieldfilter.h"

#include <QLineEdit>

#include <algorithm>

namespace {

constexpr int LineEditLimit = 32767; // QLineEdit's own default

} // namespace

LineFilter::LineFilter(QLineEdit* edit) : QValidator(edit), m_edit(edit), m_before(edit->text())
{
    edit->setMaxLength(std::max<int>(LineEditLimit, int(edit->text().size())));
    edit->setValidator(this);
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
}

void LineFilter::setRule(const QString& allowed, int limit)
{
    m_allowed = allowed;
    m_limit = limit;
    m_loadedLimit = 0;
}

void LineFilter::load(const QString& text)
{
    if (m_limit > 0 && text.size() > m_limit)
        m_loadedLimit = int(text.size());
    if (text.size() > m_edit->maxLength())
        m_edit->setMaxLength(int(text.size()));
    m_loading = true;
    m_edit->setText(text);
    m_loading = false;
    m_before = m_edit->text();
}

QValidator::State LineFilter::validate(QString& input, int& pos) const
{
    if (m_loading)
        return Acceptable;
    // With a limit of 10 and a loaded text of 14 characters, edits are held to 14.
    const int limit = m_limit > 0 ? std::max(m_limit, m_loadedLimit) : 0;
    FilteredEdit filtered = filterFieldEdit(m_before, input, pos, m_allowed, limit);
    input = std::move(filtered.text);
    pos = filtered.cursor;
    return Acceptable;
}
