/*
 * Turns the locale name found in the environment into a Windows language id by table lookup. The
 * name is cut down to language and region and brought to the table's spelling, then looked up as a
 * pair, then as the bare language, with English as the last resort. Inside, 0 marks a failed
 * lookup; it is replaced before a result leaves the public functions.
 */
#include "core/base/SystemLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace tesselix {

namespace {

struct LocaleLanguage {
    std::string_view locale; // language, or language_REGION
    std::uint16_t languageId;
};

// Windows language ids of the locales people run; a bare language gives its main variant.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"en", 0x0409},    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809},
    {"en_TT", 0x2C09}, {"en_ZW", 0x3009}, {"en_PH", 0x3409}, {"en_IN", 0x4009}, {"en_MY", 0x4409},
    {"en_SG", 0x4809}, {"fr", 0x040C},    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"fr_MC", 0x180C}, {"fr_RE", 0x200C}, {"fr_CD", 0x240C},
    {"fr_SN", 0x280C}, {"fr_CM", 0x2C0C}, {"fr_CI", 0x300C}, {"fr_ML", 0x340C}, {"fr_MA", 0x380C},
    {"fr_HT", 0x3C0C}, {"zh", 0x0804},    {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04},
    {"zh_SG", 0x1004}, {"zh_MO", 0x1404}, {"de", 0x0407},    {"de_DE", 0x0407}, {"de_CH", 0x0807},
    {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"es", 0x0C0A},    {"es_ES", 0x0C0A},
    {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"es_CO", 0x240A}, {"es_CL", 0x340A}, {"es_US", 0x540A},
    {"pt", 0x0816},    {"pt_PT", 0x0816}, {"pt_BR", 0x0416}, {"it", 0x0410},    {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"nl", 0x0413},    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"ja", 0x0411},
    {"ko", 0x0412},    {"ru", 0x0419},    {"uk", 0x0422},    {"pl", 0x0415},    {"cs", 0x0405},
    {"sk", 0x041B},    {"hu", 0x040E},    {"ro", 0x0418},    {"bg", 0x0402},    {"el", 0x0408},
    {"tr", 0x041F},    {"sv", 0x041D},    {"da", 0x0406},    {"nb", 0x0414},    {"nn", 0x0814},
    {"fi", 0x040B},    {"he", 0x040D},    {"ar", 0x0401},    {"th", 0x041E},    {"vi", 0x042A},
    {"id", 0x0421},    {"ms", 0x043E},    {"hi", 0x0439},    {"fa", 0x0429},
};

constexpr std::uint16_t kEnglish = 0x0409;

// The match is exact and case-sensitive, so callers bring the name to the table's form first. 0
// can mean "no row" because no row holds it.
std::uint16_t LookUp(std::string_view locale) {
    const auto found =
        std::find_if(std::begin(kLocaleLanguages), std::end(kLocaleLanguages),
                     [&](const LocaleLanguage& row) { return row.locale == locale; });
    return found == std::end(kLocaleLanguages) ? 0 : found->languageId;
}

} // namespace

std::uint16_t WindowsLanguageIdFromLocale(std::string_view localeName) {
    // language[_REGION][.codeset][@modifier]; BCP 47 style "fr-BE" too.
    const auto cut = localeName.find_first_of(".@");
    // When neither mark occurs, cut is npos and the whole name stays; "fr_BE.UTF-8" becomes
    // "fr_BE".
    std::string name(localeName.substr(0, cut));
    std::replace(name.begin(), name.end(), '-', '_');
    const auto separator = name.find('_');
    // Without a separator this takes the whole name: "C" becomes "c", which has no row and so ends
    // as English.
    std::string language = name.substr(0, separator);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string region = separator == std::string::npos ? "" : name.substr(separator + 1);
    std::transform(region.begin(), region.end(), region.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // "fr-be" is looked up here as "fr_BE" and gives 0x080C; "fr_XX" has no row and goes on to
    // "fr", 0x040C.
    if (const auto exact = LookUp(language + "_" + region); !region.empty() && exact != 0) {
        return exact;
    }
    const auto main = LookUp(language);
    return main != 0 ? main : kEnglish;
}

std::uint16_t SystemDefaultLanguageId() {
    // The order is the precedence POSIX gives these variables. The first non-empty one decides
    // even if its language is unknown: LC_ALL=C gives English although LANG may name French.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return WindowsLanguageIdFromLocale(value);
        }
    }
    return kEnglish;
}

} // namespace tesselix
