// Record commands of the main window: add, copy, edit, delete, view and browse.
#include "forms/main/tfrmpasswordmain.h"

void TFrmPasswordMain::SBAddClick() {}
void TFrmPasswordMain::SBCopyClick() {}
void TFrmPasswordMain::SBEditClick() {}
void TFrmPasswordMain::SBDeleteClick() {}
void TFrmPasswordMain::LViewItemClick() {}
void TFrmPasswordMain::LBrowseClick() {}
void TFrmPasswordMain::showEditor() {}
