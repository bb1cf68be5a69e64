// The search bar: find the next item of the active list that holds the search text.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "records/search.h"

#include <QListWidget>

void TFrmPasswordMain::BSearchClick()
{
    QListWidget* list = listOf(activeKind());
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    const int selectedIndex = selected.isEmpty() ? -1 : selected.first().row();

    list->clearSelection();
    list->setCurrentRow(-1, QItemSelectionModel::Clear);

    QStringList texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());

    const int found = findNextMatch(texts, selectedIndex, ui->EFilter->text());
    if (found < 0)
        return;
    list->setCurrentRow(found, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(found));
}
