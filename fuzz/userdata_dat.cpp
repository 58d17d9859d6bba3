// UserData.Dat records: any bytes; each record's texts go on into the date routines as the
// programs use them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/dates.h"
#include "common/strings.h"
#include "common/subscription_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> all(data, size);
  for (size_t off = 0; off < size; off += qvl::kSubscriptionRecordSize) {
    auto bytes = all.subspan(off, std::min(qvl::kSubscriptionRecordSize, size - off));
    qvl::SubscriptionRecord r = qvl::DecodeSubscription(bytes);
    if (r.SubscriberName.size() > qvl::kSubscriberNameMax ||
        r.SubscriptionStart.size() > qvl::kDateTextMax ||
        r.SubscriptionEnd.size() > qvl::kDateTextMax)
      __builtin_trap();
    std::string start = r.SubscriptionStart;
    qvl::ReplaceChar(start, '-', '/');
    (void)qvl::DateToDays(start, 1);
    (void)qvl::AddDaysToDate(start, 1, r.SubscriptionDays);
    (void)qvl::DayDifference(qvl::DateDay(start, 1), qvl::DateMonth(start, 1),
                             static_cast<int16_t>(qvl::DateYear(start, 1) % 100), 15, 3, 24);
    qvl::ReplaceChar(start, '/', ' ');
    (void)qvl::ExtractWords(start, 2, 1);
    (void)qvl::StrToInt(r.SubscriberName);
    if (qvl::DecodeSubscription(qvl::EncodeSubscription(r)) != r) __builtin_trap();
  }
  return 0;
}
