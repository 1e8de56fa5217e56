#include "VIEW/ViewMenu/vmPageLoading.h"
