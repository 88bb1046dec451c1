#pragma once

#include <QByteArray>

// What the questions' tests share: the server's questions, two of them the same once trimmed.
namespace FaqFixtures {

inline const QByteArray kFaqs = R"([{"question":"چطور اشتراک بخرم؟","answer":"از بخش خرید اشتراک."},
                             {"question":"  چطور اشتراک بخرم؟ ","answer":"پاسخ دوم."},
                             {"question":"دانلود کجا ذخیره می‌شود؟","answer":"در پوشه دانلودها."}])";

} // namespace FaqFixtures
