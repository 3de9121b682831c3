#pragma once

// The boot ROM a card is prepared for; chosen on the command line, read by the engine.
enum TargetKind : int {
  TargetBoth = 0,  // works with both ROM revisions JQ1 and JQ2 (the default)
  TargetJq1 = 1,   // ROM revision JQ1 only
  TargetJq2 = 2,   // ROM revision JQ2 and later only
  TargetKestal = 3,
  TargetLoram = 4,
};
