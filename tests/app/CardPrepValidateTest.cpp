/*
 * Pairs whole command lines with the message expected when the options are checked, and hands the
 * table to one helper that checks the pairs. The rows cover what a single option may hold, which
 * options exclude or need each other, and which message wins when a command line breaks more than
 * one rule. Many refusals sit beside a near twin that differs in one option or value, so a rule
 * that becomes too strict or too loose shows up in one of the two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardPrepTool.h"
#include "ToolHarness.h"

namespace {

// The order of the checks matters as well as their outcome. "-d G" alone is reported as an empty
// filename, but "-list -d G", which names no firmware either, must get the -list message, so that
// rule has to be decided before the filename one.
TEST(CardPrepValidate, RefusesOptionsThatCannotMakeARun) {
  // Values sit on the edges of each range. For -x, 2097151 * 1024 is 2147482624, just under 2^31,
  // while 2097152 * 1024 is exactly 2^31 and is refused. 0xFFFFFFFF must be refused too: cut to 32
  // signed bits it would become -1 and pass as not given. "@" and "[" are the ASCII neighbours of
  // "A" and "Z", and "\xE9" is negative where char is signed. A repeated -d is judged by its last
  // value, so "/dev/sdb" followed by "1" is refused.
  const std::vector<ValidationCase> cases = {
      {{"-f", "fw.bin", "-d", "card.img", "-size", "64M"}, ""},
      {{"-f", "fw.bin", "-d", "/dev/sdb"}, ""},
      {{"-f", "fw.bin", "-d", "./card.img", "-size", "64M"}, ""},
      {{"-size", "64M", "-f", "fw.bin", "-d", "./card.img"}, ""},
      {{"-d", "G"}, "empty filename"},
      {{"-f", "", "-d", "G"}, "empty filename"},
      {{"-d", "/dev/sdb"}, "empty filename"},
      {{"-f", "fw.bin"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "1"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "@"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "["}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "\xE9"}, "invalid drive letter"},
      {{"-f", "fw.bin", "-d", "/dev/sdb", "-d", "1"}, "invalid drive letter"},
      // -x: -1 means not given; the rest must stay below 2 GiB of kilobytes.
      {{"-f", "fw.bin", "-d", "card.img", "-x", "-1"}, ""},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "0"}, ""},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "2097151"}, ""},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "-2"},
       "invalid extra kilobytes, -x needs a value from -1 to 2097151"},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "2097152"},
       "invalid extra kilobytes, -x needs a value from -1 to 2097151"},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "0xFFFFFFFF"},
       "invalid extra kilobytes, -x needs a value from -1 to 2097151"},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "99999", "-x", "5"}, ""},
      // -list needs no card and takes none; -json turns it into one object.
      {{"-list"}, ""},
      {{"-l", "-json"}, ""},
      {{"-list", "-allow-fixed", "-JQ1"}, ""},
      {{"-list", "-d", "/dev/sdb"}, "-list takes no card and no input files"},
      {{"-list", "-d", "G"}, "-list takes no card and no input files"},
      {{"-list", "-f", "fw.bin"}, "-list takes no card and no input files"},
      {{"-list", "-e", "rootfs.ext3"}, "-list takes no card and no input files"},
      {{"-list", "-size", "64M"}, "-list takes no card and no input files"},
      {{"-json", "-f", "fw.bin", "-d", "card.img"}, "-json needs -i, -plan, -verify or -list"},
      {{"-allow-fixed", "-f", "fw.bin", "-d", "/dev/sdb"}, ""},
      // Several cards, each named as -d names one; -d is not given with them.
      {{"-f", "fw.bin", "-cards", "a.img", "/dev/sdb"}, ""},
      {{"-f", "fw.bin", "-cards", "a.img", "b.img", "-size", "64M", "-log", "run.log"}, ""},
      {{"-f", "fw.bin", "-cards", "a.img", "-d", "b.img"},
       "-d and -cards cannot be combined: name every card with -cards"},
      {{"-cards", "a.img", "b.img"}, "empty filename"},
      {{"-f", "fw.bin", "-cards", "a.img", "1"}, "invalid drive letter"},
      {{"-list", "-cards", "a.img"}, "-list takes no card and no input files"},
      {{"-i", "-f", "fw.bin", "-d", "a.img", "-log", "run.log"},
       "-log records runs and -verify: not with -i or -plan"},
      {{"-plan", "-f", "fw.bin", "-d", "a.img", "-log", "run.log"},
       "-log records runs and -verify: not with -i or -plan"},
      // -verify reports as text or JSON and keeps records.
      {{"-verify", "-json", "-f", "fw.bin", "-cards", "a.img", "b.img", "-log", "run.log"}, ""},
      // The card values are for runs, -plan and -verify; their other options need them.
      {{"-f", "fw.bin", "-d", "a.img", "-card-values", "u.csv", "-put-template", "t"}, ""},
      {{"-plan", "-f", "fw.bin", "-d", "a.img", "-card-values", "u.csv"}, ""},
      {{"-verify", "-f", "fw.bin", "-d", "a.img", "-card-values", "u.csv"}, ""},
      {{"-f", "fw.bin", "-d", "a.img", "-put-template", "t"},
       "-put-template and -card-values-journal need -card-values"},
      {{"-f", "fw.bin", "-d", "a.img", "-card-values-journal", "j"},
       "-put-template and -card-values-journal need -card-values"},
      {{"-i", "-f", "fw.bin", "-d", "a.img", "-card-values", "u.csv"},
       "-card-values is for runs, -plan and -verify: not with -i"},
  };
  // Each row carries its complete argument list and relies on no other row, so a new rule needs
  // only new rows above.
  ExpectValidation(cases);
}

}  // namespace
