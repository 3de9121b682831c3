#include "CardPrepTool.h"

void CardPrepTool::RunSequence() {}
