#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CardFacts.h"
#include "CardPlan.h"
#include "CardRecord.h"
#include "KtOutputSink.h"
#include "RegionCheck.h"

// What a run tells the one who asked for it, card by card (`card` is the card's place in the
// request): the lines and progress of the libraries, what it learned of the card and the
// inputs, the engine's phases, how the card's run ended and its record; and the end of the
// whole run. The run prints nothing itself; the front end decides what a person sees.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Where card `card`'s messages go: the card is given this sink, and every layer reaches it
  // through the card.
  virtual KtOutputSink& Output(std::size_t card) = 0;

  // The card is open: its name, size and blocks.
  virtual void Drive(std::size_t card, const CardFacts& facts) = 0;
  // The firmware file has been checked against the card.
  virtual void Firmware(std::size_t card, const CardFacts& facts) = 0;
  // -i: what the card holds.
  virtual void Info(std::size_t card, const CardFacts& facts) = 0;
  // -plan: what a run would write.
  virtual void Plan(std::size_t card, const CardFacts& facts, const CardPlan& plan) = 0;
  // -verify: one planned region compared, in the order of the plan; then the card and the plan
  // it was compared with, and how many of the regions compared differ.
  virtual void Region(std::size_t card, const RegionCheck& check) = 0;
  virtual void Verdict(std::size_t card, const CardFacts& facts, const CardPlan& plan,
                       std::size_t differing, std::size_t regions) = 0;
  // An update the card has no room for: the card's run ends without failure.
  virtual void NoFirmwareRoom(std::size_t card, const CardFacts& facts) = 0;
  // The engine announced the kind of run it makes, and each of its phases.
  virtual void Start(std::size_t card, int kind) = 0;
  virtual void Phase(std::size_t card, int phase) = 0;
  // The card's writes are being read back: `done` of `total` bytes so far.
  virtual void ReadingBack(std::size_t /*card*/, uint64_t /*done*/, uint64_t /*total*/) {}
  // The card is prepared and read back.
  virtual void Done(std::size_t card) = 0;
  // The card's run failed with `what`, or with something that is not an exception of the
  // standard library (`expected` false).
  virtual void Failed(std::size_t card, std::string_view what, bool expected) = 0;
  // The card's record, when the request keeps records (-log); raises when it cannot be kept.
  virtual void Record(std::size_t card, const CardRecord& record) = 0;
  // Every card's run has ended: `done` of `cards` are done.
  virtual void Finished(std::size_t cards, std::size_t done) = 0;
};
