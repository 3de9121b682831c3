#pragma once

#include <cstdint>
#include <string_view>

// Where the libraries' messages go. Nothing below the program writes to standard output: each
// message is handed to the sink of the run it belongs to, which the program gave the card
// (CKtBlockDevice::SetOutput) and which every layer reaches through the card it works on; the
// program decides what a person sees, and a test gives the card one that keeps what it is
// told. A card without a sink drops its messages.
//
// Three kinds of message, so that a sink can treat them apart: ordinary lines; warnings, about
// a step that did not go as it should while the run goes on; and the progress of a long write,
// which the next progress of the same write replaces. Texts come as they are to be printed,
// line breaks included; progress comes as numbers, the sink words it.
class KtOutputSink {
 public:
  // How far a long write has come. `percent` is what is shown (from 1 to 100); the byte counts
  // let a sink say more (a rate, the time left).
  struct Progress {
    uint32_t percent = 0;
    uint64_t doneBytes = 0;
    uint64_t totalBytes = 0;
  };

  virtual ~KtOutputSink();
  virtual void PrintLine(std::string_view text) = 0;
  virtual void PrintWarning(std::string_view text) = 0;
  virtual void ShowProgress(const Progress& progress) = 0;

  // A sink that drops everything: the one a card has until it is given another.
  static KtOutputSink& Dropping();
};
