#include "CardBatch.h"

#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "CardRun.h"
#include "RunInputs.h"
#include "RunTexts.h"

CardBatch::CardBatch(const RunRequest& request, KtCardOpener& opener, RunObserver& observer)
    : request_(request), opener_(opener), observer_(observer) {}

int CardBatch::Run() {
  const std::size_t cards = request_.cards.size();
  RunInputs inputs(request_.options, cards);
  std::atomic<std::size_t> done{0};
  const auto runCard = [&](std::size_t index) {
    if (RunCard(request_.options, request_.cards[index], index, opener_, inputs, observer_)) {
      ++done;
    }
  };

  // A run that writes, or that compares the extra image, reads the image once for all cards:
  // each card on a thread of its own, so that the reading never waits for a card not begun.
  const bool streams =
      request_.options.mode == RunMode::kRun || request_.options.mode == RunMode::kVerify;
  if (streams && cards > 1) {
    std::vector<std::thread> threads;
    threads.reserve(cards);
    for (std::size_t index = 0; index < cards; ++index) {
      try {
        threads.emplace_back(runCard, index);
      } catch (const std::system_error&) {
        runCard(index);  // no thread to spare: this card in turn, on this one
      }
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  } else {
    for (std::size_t index = 0; index < cards; ++index) {
      runCard(index);
    }
  }

  const std::size_t finished = done;
  observer_.Finished(cards, finished);
  return finished == cards ? 0 : 1;
}

bool CardBatch::RunCard(const CardPrepOptions& options, const KtCardName& card, std::size_t index,
                        KtCardOpener& opener, RunInputs& inputs, RunObserver& observer) {
  CardRun run(options, card, index, opener, inputs, observer);
  bool cardDone = false;
  std::string message;
  try {
    cardDone = run.Run();
  } catch (const std::exception& error) {
    message = error.what();
    observer.Failed(index, message, true);
  } catch (...) {
    message = run_text::kUnexpectedFailure;
    observer.Failed(index, message, false);
  }
  // The journal says how the card that took a row ended before the record does: a row whose
  // end cannot be recorded fails a card that was done.
  try {
    run.FinishRow(cardDone);
  } catch (const std::exception& error) {
    if (cardDone) {
      observer.Failed(index, error.what(), true);
      message = error.what();
      cardDone = false;
    }
  }
  if (options.logPath.empty()) {
    return cardDone;
  }
  CardRecord record = run.Record();
  record.done = cardDone;
  if (!message.empty()) {
    record.message = message;
  }
  try {
    record.firmware = inputs.FirmwareRecord();
    record.extraImage = inputs.ExtraImageRecord(index);
    observer.Record(index, record);
  } catch (const std::exception& error) {
    if (cardDone) {
      observer.Failed(index, error.what(), true);  // a card without its record is not done
    }
    // A card that failed ends with its own line; the record's would hide it.
    return false;
  }
  return cardDone;
}
