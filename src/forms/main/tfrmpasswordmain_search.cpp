// The search bar: find the next item of the active list that holds the search text.
#include "forms/main/tfrmpasswordmain.h"

#include "ui_tfrmpasswordmain.h"

#include "platform/recordlistmodel.h"

#include <QListView>

void TFrmPasswordMain::BSearchClick()
{
    QListView* list = listOf(activeKind());
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndexList selected = selection->selectedRows();
    const int selectedIndex = selected.isEmpty() ? -1 : selected.first().row();

    list->clearSelection();
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);

    // The rows' texts are made one at a time as the search passes them; none is kept.
    const int found = kindList(activeKind()).model->rows().findNext(selectedIndex, ui->EFilter->text());
    if (found < 0)
        return;
    const QModelIndex index = list->model()->index(found, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(index);
}
