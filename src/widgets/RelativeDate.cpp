#include "widgets/RelativeDate.h"

#include "widgets/InterfaceLanguage.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace tt {

namespace {

const char *icuLocale(AppLanguage::Value language)
{
    switch (language) {
    case AppLanguage::zhHans: return "zh_Hans_CN";
    case AppLanguage::ja: return "ja_JP";
    case AppLanguage::ko: return "ko_KR";
    default: return "en_US";
    }
}

// One formatter per language, made on first use (they are costly to build). Main thread.
icu::RelativeDateTimeFormatter *formatter(const char *locale)
{
    static std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
    auto &slot = formatters[locale];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale(locale), nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            return nullptr;
        slot = std::move(made);
    }
    return slot.get();
}

struct Difference {
    double value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
};

// The largest calendar unit in which `date` differs from `now` (years, months, weeks, days,
// hours, minutes, seconds), counted in the local calendar; zero seconds when they are equal.
Difference largestDifference(const icu::Locale &locale, const QDateTime &date, const QDateTime &now)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status))
        return {};
    calendar->setTime(UDate(now.toMSecsSinceEpoch()), status);
    const UDate target = UDate(date.toMSecsSinceEpoch());
    static constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> fields[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    for (const auto &[field, unit] : fields) {
        // fieldDifference moves the calendar on by the whole units it counts.
        const int32_t count = calendar->fieldDifference(target, field, status);
        if (U_FAILURE(status))
            return {};
        if (count != 0)
            return {double(count), unit};
    }
    return {};
}

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now)
{
    const char *locale = icuLocale(interfaceLanguage());
    icu::RelativeDateTimeFormatter *format = formatter(locale);
    if (!format || !date.isValid() || !now.isValid())
        return {};
    const Difference difference = largestDifference(icu::Locale(locale), date, now);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    format->format(difference.value, difference.unit, text, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace tt
