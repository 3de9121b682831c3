#pragma once

#include <cstdint>
#include <string_view>

// Where the libraries' messages go. Nothing below the program writes to standard output: each
// message is handed to the sink the program installed for the run, and the program decides
// what a person sees (a test installs one that keeps what it is told). Without an installed
// sink, messages are dropped.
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

  // Installs a sink for as long as the scope lives; the sink installed before comes back when
  // the scope ends.
  class Scope {
   public:
    explicit Scope(KtOutputSink& sink);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    KtOutputSink* previous_;
  };

  virtual ~KtOutputSink();
  virtual void PrintLine(std::string_view text) = 0;
  virtual void PrintWarning(std::string_view text) = 0;
  virtual void ShowProgress(const Progress& progress) = 0;

  // The installed sink, or one that drops everything.
  static KtOutputSink& Current();
};
