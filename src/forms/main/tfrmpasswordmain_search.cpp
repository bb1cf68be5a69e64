// The search bar: find the next item of the active list that holds the search text.
#include "forms/main/tfrmpasswordmain.h"

void TFrmPasswordMain::BSearchClick() {}
