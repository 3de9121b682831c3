#include "StationPrinter.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "JsonWriter.h"
#include "RunLogLine.h"
#include "RunTexts.h"
#include "ToolTexts.h"

namespace {

template <typename... Values>
std::string Format(const char* format, Values... values) {
  char text[1024];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

StationPrinter::StationPrinter(bool json, const std::vector<std::string>& slots, bool terminal,
                               CardConsole::Writer write, KtOutputSink& output, LogFile* log)
    : json_(json),
      terminal_(terminal && !json),
      slots_(slots),
      write_(write),
      output_(output),
      log_(log),
      console_(slots, terminal_, write,
               json ? CardConsole::LineWriter([this](std::size_t slot, std::string_view line) {
                 // A line's text without the carriage return some end with; blank lines,
                 // which only space the text out, are no events.
                 while (!line.empty() && line.back() == '\r') {
                   line.remove_suffix(1);
                 }
                 if (!line.empty()) {
                   Tell({slot, "line", std::string(line), Current(slot)});
                 }
               })
                    : CardConsole::LineWriter()),
      current_(slots.size(), nullptr) {}

StationPrinter::Card& StationPrinter::Of(std::size_t card) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return *cards_.at(card);
}

const StationPrinter::Card* StationPrinter::Current(std::size_t slot) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return current_.at(slot);
}

void StationPrinter::Tell(const Event& event) {
  if (!json_) {
    if (event.slot < slots_.size()) {
      console_.Text(event.slot, event.message + "\n");
    } else {
      console_.Line(event.message + "\n");
    }
    return;
  }
  JsonWriter json;
  json.BeginObject().Key("slot");
  if (event.slot < slots_.size()) {
    json.String(slots_[event.slot]);
  } else {
    json.Null();
  }
  json.Key("event").String(event.name);
  const bool known = event.card != nullptr;
  json.Key("device").OptionalString(known ? std::optional<std::string>(event.card->device)
                                          : std::nullopt);
  json.Key("serial").OptionalString(known && !event.card->serial.empty()
                                        ? std::optional<std::string>(event.card->serial)
                                        : std::nullopt);
  json.Key("result").OptionalString(
      event.result != nullptr ? std::optional<std::string>(event.result) : std::nullopt);
  json.Key("message").OptionalString(
      event.message.empty() ? std::nullopt : std::optional<std::string>(event.message));
  json.Key("time").String(run_log::UtcTime(SecondsNow())).EndObject();
  const std::lock_guard<std::mutex> lock(writeMutex_);
  write_(json.Text() + "\n");
}

void StationPrinter::ShowSlot(std::size_t slot, const std::string& line) {
  if (terminal_) {
    console_.Progress(slot, line, false);
  }
}

void StationPrinter::ShowCounts() {
  if (!terminal_) {
    return;
  }
  std::size_t taken = 0;
  std::size_t done = 0;
  std::size_t failed = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    taken = taken_;
    done = done_;
    failed = failed_;
  }
  console_.Heading(Format(tooltext::kStationCounts, taken, done, failed, taken - done - failed));
}

void StationPrinter::Empty(std::size_t slot, const KtSlotMedium& medium) {
  ShowSlot(slot, tooltext::kSlotEmpty);
  ShowCounts();
  if (json_) {
    Card reader;
    reader.device = medium.node;
    Tell({slot, "empty", "", medium.node.empty() ? nullptr : &reader});
  }
}

void StationPrinter::CardIn(std::size_t slot, std::size_t card, const KtSlotMedium& medium) {
  auto made = std::make_unique<Card>();
  made->slot = slot;
  made->device = medium.node;
  made->serial = medium.serial;
  made->report = CardReport::Make(false, console_, slot);
  const Card* shown = made.get();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cards_[card] = std::move(made);
    current_.at(slot) = shown;
    ++taken_;
  }
  std::string line = Format(tooltext::kSlotCardIn, medium.node.c_str());
  if (!medium.serial.empty()) {
    line += Format(tooltext::kSlotSerial, medium.serial.c_str());
  }
  ShowSlot(slot, line);
  ShowCounts();
  Tell({slot, "card-in", json_ ? "" : line, shown});
}

void StationPrinter::CardEnded(std::size_t slot, std::size_t card, bool done) {
  const Card& ended = Of(card);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++(done ? done_ : failed_);
  }
  std::string line;
  if (done) {
    line = tooltext::kSlotDone;
  } else if (!ended.failure.empty()) {
    line = Format(tooltext::kSlotFailedWith, ended.failure.c_str());
  } else {
    line = tooltext::kSlotFailed;
  }
  std::string shown = line;
  if (!ended.serial.empty()) {
    shown += Format(tooltext::kSlotSerial, ended.serial.c_str());
  }
  ShowSlot(slot, shown);
  ShowCounts();
  Tell({slot, done ? "done" : "failed", json_ ? ended.failure : line, &ended,
        done ? "done" : "failed"});
}

void StationPrinter::CardOut(std::size_t slot) {
  const Card* out = Current(slot);
  Tell({slot, "card-out", json_ ? "" : tooltext::kSlotCardOut, out});
  const std::lock_guard<std::mutex> lock(mutex_);
  current_.at(slot) = nullptr;
  std::erase_if(cards_, [out](const auto& entry) { return entry.second.get() == out; });
}

void StationPrinter::Stopping(std::size_t running) {
  std::string line = Format(tooltext::kStationStopping, running);
  line.pop_back();
  Tell({slots_.size(), "stopping", line});
}

KtOutputSink& StationPrinter::Output(std::size_t card) { return *Of(card).report; }

void StationPrinter::Drive(std::size_t card, const CardFacts& facts) {
  Of(card).report->Drive(facts);
}

void StationPrinter::Firmware(std::size_t card, const CardFacts& facts) {
  Of(card).report->Firmware(facts);
}

void StationPrinter::Info(std::size_t card, const CardFacts& facts) {
  Of(card).report->Info(facts);
}

void StationPrinter::Plan(std::size_t card, const CardFacts& facts, const CardPlan& plan) {
  Of(card).report->Plan(facts, plan);
}

void StationPrinter::Region(std::size_t card, const RegionCheck& check) {
  Of(card).report->Region(check);
}

void StationPrinter::Verdict(std::size_t card, const CardFacts& facts, const CardPlan& plan,
                             std::size_t differing, std::size_t regions) {
  Of(card).report->Verdict(facts, plan, differing, regions);
}

void StationPrinter::NoFirmwareRoom(std::size_t card, const CardFacts& facts) {
  Of(card).report->NoFirmwareRoom(facts);
}

void StationPrinter::Start(std::size_t /*card*/, int /*kind*/) {}

void StationPrinter::Phase(std::size_t card, int phase) {
  Card& running = Of(card);
  running.report->Phase(phase);
  // The slot's line says what its card is being given until the write's progress shows.
  if (phase >= 0 && phase < static_cast<int>(std::size(tooltext::kPhaseLines))) {
    std::string line = tooltext::kPhaseLines[phase];
    line.pop_back();
    ShowSlot(running.slot, line);
  }
}

// On the slot's line, whenever the read-back's whole percentage changes.
void StationPrinter::ReadingBack(std::size_t card, uint64_t done, uint64_t total) {
  Card& running = Of(card);
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  if (percent == running.readBackShown) {
    return;
  }
  running.readBackShown = percent;
  ShowSlot(running.slot, Format(tooltext::kSlotReadingBack, static_cast<unsigned>(percent)));
}

void StationPrinter::Done(std::size_t card) { Of(card).report->Done(); }

void StationPrinter::Failed(std::size_t card, std::string_view what, bool expected) {
  Card& failed = Of(card);
  failed.failure = expected ? std::string(what) : std::string(run_text::kUnexpectedFailure);
  if (expected) {
    failed.report->Failure(what);
  } else {
    failed.report->UnexpectedFailure();
  }
}

void StationPrinter::Record(std::size_t /*card*/, const CardRecord& record) {
  if (log_ != nullptr) {
    run_log::Append(*log_, record);
  }
}

void StationPrinter::Finished(std::size_t cards, std::size_t done) {
  console_.Finish();
  std::string line = Format(tooltext::kCardsSummary, cards, done, cards - done);
  line.pop_back();
  Tell({slots_.size(), "summary", line, nullptr, done == cards ? "done" : "failed"});
}
