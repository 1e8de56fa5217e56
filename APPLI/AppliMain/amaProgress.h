#pragma once
// The start-up's progress record: a text and a percentage under a lock, posted by the start-up, the
// main controller and the loading code for a loading display to show. Created by the start-up,
// destroyed by the quick exit.
#include "KXLIB/Core/kxStringBasic.h"

void amaCreateProgress();  // the lock and the text, each when absent
void amaDestroyProgress(); // both; the lock is not taken (nothing else runs any more)
// Stores a copy of the text (null empties it) and the percentage under the lock; nothing when the
// lock does not exist.
void amaReportProgress(const char* text, float percentage);
// Copies the record under the lock; false (outputs untouched) when it does not exist.
bool amaGetProgress(kxString& text, float* percentage);
