#pragma once

#include <vector>

#include "CardPrepSettings.h"
#include "KtCardOpener.h"
#include "ListEntry.h"

// What -list shows: the disks a card could be, each with a medium read as -i reads it (opened
// for reading only, nothing locked, unmounted or re-read) to tell whether it holds a valid
// firmware partition for the settings' boot ROM.
namespace disk_survey {

// A disk may change while the list is made (a loop device detached and attached to another
// file, a card taken out of its reader): after the disks are read they are listed again, and an
// entry whose disk changed meanwhile takes the new description and is read again, up to three
// reads in all; one that changed after its last read is left unread, and one no longer there is
// left out. So each entry describes one disk as it was when it was read.
std::vector<ListEntry> Survey(KtCardOpener& opener, const CardPrepSettings& settings);

}  // namespace disk_survey
