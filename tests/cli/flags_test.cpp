/*
 * Pins down how cli::FlagSet reads a command line, words its errors and lists its options. The
 * table tests build a fresh CreateOptions for each row, parse one argument vector into its bound
 * variables and compare the result with the row. What the set writes is collected in a
 * StringOutput, so a change of spacing, order or quoting in a listing shows up as a failure. The
 * last test walks the options after a parse and checks names, values and set marks.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/output.h"

namespace {

// The option set of a typical create command: a text option with a shorthand that
// shares its value, a text option of its own, and a boolean with a shorthand.
struct CreateOptions {
  std::string name;
  std::string gateway;
  bool verbose = false;
  terminal::StringOutput out;
  // set is built from out, and members are initialised in the order of their declaration, so out
  // has to stay above it.
  cli::FlagSet set{"ike-create", out};

  CreateOptions() {
    set.StringVar(&name, "name", "", "new name");
    // Both spellings bind the same variable, so the one that comes later on the command line
    // decides: -g a --gateway=b leaves b in gateway.
    set.StringVar(&gateway, "gateway", "", "gateway name");
    set.StringVar(&gateway, "g", "", "gateway name (shorthand)");
    set.BoolVar(&verbose, "verbose", false, "trace");
    set.BoolVar(&verbose, "v", false, "trace (shorthand)");
  }
};

// What CreateOptions lists, byte for byte.
const char* const kCreateUsage =
    "Usage of ike-create:\n"
    "  -g string\n"
    "    \tgateway name (shorthand)\n"
    "  -gateway string\n"
    "    \tgateway name\n"
    "  -name string\n"
    "    \tnew name\n"
    "  -v\ttrace (shorthand)\n"
    "  -verbose\n"
    "    \ttrace\n";

// One row: the arguments, then the expected gateway, name and verbose values and the arguments
// left unparsed.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  std::string gateway;
  std::string newName;
  bool verbose;
  std::vector<std::string> rest;
};

class FlagSetParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FlagSetParse, SetsValuesAndLeavesTheRest) {
  const ParseCase& c = GetParam();
  CreateOptions o;
  util::Error err = o.set.Parse(c.args);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(o.gateway, c.gateway);
  EXPECT_EQ(o.name, c.newName);
  EXPECT_EQ(o.verbose, c.verbose);
  EXPECT_EQ(o.set.Args(), c.rest);
  EXPECT_EQ(o.out.text(), "") << "a successful parse writes nothing";
}

// A text option takes the next argument whatever it looks like: {"-g", "-v"} stores "-v" in
// gateway and leaves verbose false. A boolean takes a value just through an attached equals sign,
// so {"-v", "false"} gives true and leaves "false" over. Parsing ends at the first argument that
// is no option. A double dash in that place is consumed, while a lone dash or an empty argument
// stays in the rest.
INSTANTIATE_TEST_SUITE_P(
    Grammar, FlagSetParse,
    ::testing::Values(
        ParseCase{"NoArguments", {}, "", "", false, {}},
        ParseCase{"ShorthandWithNextArgument", {"-g", "gw1"}, "gw1", "", false, {}},
        ParseCase{"TwoDashesAndAttachedValue", {"--g=gw1"}, "gw1", "", false, {}},
        ParseCase{"LongNameWithTwoDashes", {"--gateway", "gw1"}, "gw1", "", false, {}},
        ParseCase{"AttachedEmptyValue", {"-g="}, "", "", false, {}},
        ParseCase{"OnlyTheFirstEqualsSeparates", {"-g=a=b"}, "a=b", "", false, {}},
        ParseCase{"TextOptionTakesADashedNextArgument", {"-g", "-v"}, "-v", "", false, {}},
        ParseCase{"TextOptionTakesALoneDashAsValue", {"-g", "-", "x"}, "-", "", false, {"x"}},
        ParseCase{"TextOptionTakesDoubleDashAsValue", {"-g", "--", "x"}, "--", "", false, {"x"}},
        ParseCase{"TextOptionTakesAnEmptyNextArgument", {"-name", "", "-v"}, "", "", true, {}},
        ParseCase{"LongThenShorthandShorthandWins", {"-gateway", "a", "-g", "b"}, "b", "", false, {}},
        ParseCase{"ShorthandThenLongLongWins", {"-g", "a", "--gateway=b"}, "b", "", false, {}},
        ParseCase{"SameOptionTwiceKeepsTheLater", {"-name", "a", "-name", "b"}, "", "b", false, {}},
        ParseCase{"BooleanWithoutValueIsTrue", {"-v"}, "", "", true, {}},
        ParseCase{"BooleanNeverTakesTheNextArgument", {"-v", "false"}, "", "", true, {"false"}},
        ParseCase{"BooleanWithAttachedFalse", {"-v=false"}, "", "", false, {}},
        ParseCase{"LaterBooleanSpellingWins", {"-v", "--verbose=0"}, "", "", false, {}},
        ParseCase{"FirstNonOptionStopsParsing", {"NAME", "-g", "gw1"}, "", "", false, {"NAME", "-g", "gw1"}},
        ParseCase{"NonOptionAfterOptionsIsLeftOver", {"-g", "gw1", "extra", "-v"}, "gw1", "", false, {"extra", "-v"}},
        ParseCase{"LoneDashStopsAndIsLeftOver", {"-", "-v"}, "", "", false, {"-", "-v"}},
        ParseCase{"DoubleDashIsConsumedAndEndsParsing", {"-v", "--", "-g", "x"}, "", "", true, {"-g", "x"}},
        ParseCase{"EmptyArgumentStopsParsing", {"", "-v"}, "", "", false, {"", "-v"}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(FlagSetBooleans, EverySpellingIsRead) {
  struct Spelling {
    const char* text;
    bool value;
  };
  const Spelling spellings[] = {{"1", true},    {"t", true},      {"T", true},      {"TRUE", true},
                                {"true", true}, {"True", true},   {"0", false},     {"f", false},
                                {"F", false},   {"FALSE", false}, {"false", false}, {"False", false}};
  for (const auto& s : spellings) {
    SCOPED_TRACE(s.text);
    CreateOptions o;
    // Starting from the opposite value shows that the parse wrote the variable: for "0" verbose
    // begins as true and has to end as false.
    o.verbose = !s.value;
    ASSERT_FALSE(o.set.Parse({std::string("-v=") + s.text}));
    EXPECT_EQ(o.verbose, s.value);
  }
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
  bool helpOnly;  // "help" writes only the usage listing, no error line
};

class FlagSetErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FlagSetErrors, ReturnTheTextAndWriteItWithTheUsage) {
  const ErrorCase& c = GetParam();
  CreateOptions o;
  util::Error err = o.set.Parse(c.args);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), c.error);
  // The error goes out as a line ahead of the listing, so {"-x"} writes "flag provided but not
  // defined: -x", a newline and then kCreateUsage.
  std::string expected = c.helpOnly ? std::string(kCreateUsage) : c.error + "\n" + kCreateUsage;
  EXPECT_EQ(o.out.text(), expected);
}

// Messages about an option name it with one dash however it was typed: --extra=1 is reported as
// -extra. Syntax errors repeat the argument as given, as with ---g. A rejected boolean value is
// quoted with escapes, so quotes inside it gain a backslash. CreateOptions defines neither -h nor
// -help; both count as a request for help, with an attached value too.
INSTANTIATE_TEST_SUITE_P(
    Grammar, FlagSetErrors,
    ::testing::Values(
        ErrorCase{"UnknownOption", {"-x"}, "flag provided but not defined: -x", false},
        ErrorCase{
            "UnknownOptionWithTwoDashesIsNamedWithOne", {"--extra=1"}, "flag provided but not defined: -extra", false},
        ErrorCase{"UnknownOptionAfterAGoodOne", {"-g", "gw", "-x"}, "flag provided but not defined: -x", false},
        ErrorCase{"ThreeDashes", {"---g"}, "bad flag syntax: ---g", false},
        ErrorCase{"EqualsRightAfterTheDash", {"-=x"}, "bad flag syntax: -=x", false},
        ErrorCase{"EqualsRightAfterTwoDashes", {"--=x"}, "bad flag syntax: --=x", false},
        ErrorCase{"TextOptionAtTheEnd", {"-g"}, "flag needs an argument: -g", false},
        ErrorCase{"LongTextOptionAtTheEnd", {"-v", "--gateway"}, "flag needs an argument: -gateway", false},
        ErrorCase{"BooleanNotASpelling", {"-v=yes"}, "invalid boolean value \"yes\" for -v: parse error", false},
        ErrorCase{
            "BooleanEmptyAttachedValue", {"--verbose="}, "invalid boolean value \"\" for -verbose: parse error", false},
        ErrorCase{"BooleanValueIsQuotedWithEscapes",
                  {"-v=\"on\""},
                  "invalid boolean value \"\\\"on\\\"\" for -v: parse error",
                  false},
        ErrorCase{"ShortHelp", {"-h"}, "flag: help requested", true},
        ErrorCase{"LongHelp", {"-help"}, "flag: help requested", true},
        ErrorCase{"HelpWithTwoDashesAndAValue", {"--help=1"}, "flag: help requested", true}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The listing is sorted by name, not by order of definition: verbose is defined first and comes
// last. A one-letter boolean has its text on the same line after a tab, while pd with two letters
// gets a second line.
TEST(FlagSetListing, CommonOptionsAreListedByteForByte) {
  std::string endpoint;
  bool verbose = false;
  bool printDefaults = false;
  terminal::StringOutput out;
  cli::FlagSet set("ike", out);
  set.BoolVar(&verbose, "verbose", false, "show REST traffic");
  set.BoolVar(&verbose, "v", false, "show REST traffic (shorthand)");
  set.StringVar(&endpoint, "service-endpoint", "https://vpn.example.test", "override the endpoint");
  set.BoolVar(&printDefaults, "print-defaults", false, "print defaults");
  set.BoolVar(&printDefaults, "pd", false, "print defaults (shorthand)");

  set.PrintDefaults();
  EXPECT_EQ(out.text(),
            "  -pd\n"
            "    \tprint defaults (shorthand)\n"
            "  -print-defaults\n"
            "    \tprint defaults\n"
            "  -service-endpoint string\n"
            "    \toverride the endpoint (default \"https://vpn.example.test\")\n"
            "  -v\tshow REST traffic (shorthand)\n"
            "  -verbose\n"
            "    \tshow REST traffic\n");
}

// The defaults "", "0" and "false" are left out, even for text options where they are ordinary
// values, while "-1" is shown. Text defaults appear in quotes and boolean ones bare, as in
// (default true).
TEST(FlagSetListing, DefaultsShownByKind) {
  std::string quoted, empty, zero, falseText, k;
  bool on = false, off = false;
  terminal::StringOutput out;
  cli::FlagSet set("x", out);
  // Mixes quotes, a backslash, a tab, a valid two-byte UTF-8 sequence, a control byte and a byte
  // that is not valid UTF-8. The valid sequence passes through unchanged; the last two bytes are
  // listed as \x01 and \xff.
  set.StringVar(&quoted, "quoted", "say \"hi\"\\\t\xC3\xBC\x01\xff", "q");
  set.StringVar(&empty, "empty", "", "e");
  set.StringVar(&zero, "zero", "0", "z");
  set.StringVar(&falseText, "false-text", "false", "f");
  // A one-letter text option still takes two lines, unlike a one-letter boolean.
  set.StringVar(&k, "k", "-1", "one-letter text");
  set.BoolVar(&on, "o", true, "one-letter boolean on");
  set.BoolVar(&off, "off", false, "boolean off");

  set.PrintDefaults();
  EXPECT_EQ(out.text(),
            "  -empty string\n"
            "    \te\n"
            "  -false-text string\n"
            "    \tf\n"
            "  -k string\n"
            "    \tone-letter text (default \"-1\")\n"
            "  -o\tone-letter boolean on (default true)\n"
            "  -off\n"
            "    \tboolean off\n"
            "  -quoted string\n"
            "    \tq (default \"say \\\"hi\\\"\\\\\\t\xC3\xBC\\x01\\xff\")\n"
            "  -zero string\n"
            "    \tz\n");
}

TEST(FlagSetListing, DefaultsStayListedAfterParsing) {
  CreateOptions o;
  // After this parse gateway holds gw1 and verbose is true. The listing must still equal
  // kCreateUsage, which shows no defaults, so it may not be built from the current values.
  ASSERT_FALSE(o.set.Parse({"-g", "gw1", "-v"}));
  o.set.PrintUsage();
  EXPECT_EQ(o.out.text(), kCreateUsage);
}

TEST(FlagSetVisit, ByteOrderOfNamesAndSharedValues) {
  std::string a, b, c, d;
  bool flag = false;
  terminal::StringOutput out;
  cli::FlagSet set("x", out);
  set.StringVar(&a, "dpdact", "", "");
  set.StringVar(&a, "dpd-action", "", "");
  set.StringVar(&b, "a", "", "");
  set.StringVar(&c, "Z", "", "");
  set.BoolVar(&flag, "b", false, "");
  // The "-1" is the value of -Z, not an option of its own.
  ASSERT_FALSE(set.Parse({"-dpdact", "hold", "-b", "-Z", "-1"}));

  std::vector<std::string> names;
  std::vector<std::string> values;
  for (const auto& option : set.VisitAll()) {
    names.push_back(option.name);
    values.push_back(option.value);
  }
  // Names sort by byte value: the capital Z (0x5A) comes before a (0x61), and dpd-action before
  // dpdact because the dash (0x2D) is lower than a.
  EXPECT_EQ(names, (std::vector<std::string>{"Z", "a", "b", "dpd-action", "dpdact"}));
  EXPECT_EQ(values, (std::vector<std::string>{"-1", "", "true", "hold", "hold"}));
  // wasSet follows the spelling that was typed, not the shared variable: dpd-action reports the
  // value hold, yet does not count as set.
  EXPECT_TRUE(set.wasSet("dpdact"));
  EXPECT_FALSE(set.wasSet("dpd-action"));
  EXPECT_FALSE(set.wasSet("a"));
}

}  // namespace
