// Parameter files, the compiled-in profiles and the printed table the
// tuner reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bot/params_file.hpp"

namespace kavro::bot {
namespace {

// Walks kParamInfo through its member pointers, so equality covers the fields listed there; a
// Params field without an entry would go uncompared.
bool same(const Params& a, const Params& b) {
    for (const ParamInfo& i : kParamInfo)
        if (a.*(i.field) != b.*(i.field)) return false;
    return true;
}

// The text mixes forms that must all parse: blanks around names and values, an explicit plus sign,
// a CR before the line break, a comment touching its value and a last line without a break.
// Leading zeros do not switch the base, so 007 gives 7, and -0 gives 0.
TEST(ParamsFile, AcceptedForms) {
    const std::string text =
        "# a comment line\n"
        "\n"
        "horizon=12\n"
        "  horizon_one_enemy   =   +15   # trailing comment\n"
        "\tdeath = -6000000\r\n"
        "kick_margin = 0#comment right after the value\n"
        "crossfire_cos_pct = -0\n"
        "   # indented comment\n"
        "strafe_pref = 007";  // no final line break
    Params p;
    ParamsFault fault;
    ASSERT_TRUE(apply_params(text, p, fault)) << fault.line << ": " << fault.what;
    // Starts from the defaults, so the comparison also fails if the parser touches a parameter the
    // text does not name.
    Params want;
    want.horizon = 12;
    want.horizon_one_enemy = 15;
    want.death = -6000000;
    want.kick_margin = 0;
    want.crossfire_cos_pct = 0;
    want.strafe_pref = 7;
    EXPECT_TRUE(same(p, want));
    // Nothing but blanks and comments changes nothing.
    for (const char* empty : {"", "\n\n", "# only\n#comments", "   \t\r\n"}) {
        Params q;
        EXPECT_TRUE(apply_params(empty, q, fault)) << '"' << empty << '"';
        EXPECT_TRUE(same(q, Params{})) << '"' << empty << '"';
    }
}

// Each case: a file, the line at fault and a piece of the message.
TEST(ParamsFile, FaultsNameTheLineAndLeaveTheSetAlone) {
    struct Case {
        const char* text;
        int line;
        const char* says;
    } const cases[] = {
        {"horizon = 12\nno_such_param = 3\n", 2, "unknown parameter 'no_such_param'"},
        {"Horizon = 12\n", 1, "unknown parameter 'Horizon'"},
        {"horizon 12\n", 1, "no '='"},
        {"horizon\n", 1, "no '='"},
        {"= 12\n", 1, "no parameter name"},
        {"horizon =\n", 1, "horizon: no value"},
        {"horizon = # nothing\n", 1, "horizon: no value"},
        {"horizon = twelve\n", 1, "'twelve' is not a decimal integer"},
        {"horizon = 12x\n", 1, "'12x' is not a decimal integer"},
        {"horizon = 12 13\n", 1, "'12 13' is not a decimal integer"},
        {"horizon = 1.5\n", 1, "'1.5' is not a decimal integer"},
        {"horizon = 0x10\n", 1, "'0x10' is not a decimal integer"},
        {"horizon = +-12\n", 1, "'+-12' is not a decimal integer"},
        {"horizon = ++12\n", 1, "'++12' is not a decimal integer"},
        {"horizon = -\n", 1, "'-' is not a decimal integer"},
        {"horizon = = 12\n", 1, "'= 12' is not a decimal integer"},
        {"horizon = 99999999999999999999\n", 1, "'99999999999999999999' is outside its range [6, 16]"},
        {"death = -99999999999999999999\n", 1, "outside its range [-20000000, -5000000]"},
        {"horizon = 5\n", 1, "'5' is outside its range [6, 16]"},
        {"horizon = 17\n", 1, "'17' is outside its range [6, 16]"},
        {"death = -20000001\n", 1, "outside its range"},
        {"death = -4999999\n", 1, "outside its range"},
        {"# ok\nhorizon = 12\n\nhorizon = 12\n", 4, "horizon set twice (first on line 2)"},
        {"horizon = 12\r\nhorizon_one_enemy = 21\r\n", 2, "horizon_one_enemy: '21' is outside"},
        {"na\x01me = 3\n", 1, "unknown parameter 'na?me'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Params p;
        p.point = 40000;  // a value set before must survive the fault
        ParamsFault fault;
        ASSERT_FALSE(apply_params(c.text, p, fault));
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.what.find(c.says), std::string::npos) << fault.what;
        EXPECT_EQ(fault.what.find('\n'), std::string::npos);
        Params want;
        want.point = 40000;
        EXPECT_TRUE(same(p, want));
    }
}

// Bounds are inclusive: horizon takes both 6 and 16, while the fault cases above refuse 5 and 17.
// Each pass sets all listed parameters in one file, first to their lower and then to their upper
// ends.
TEST(ParamsFile, RangeEndsAreAccepted) {
    for (const bool low : {true, false}) {
        std::string text;
        Params want;
        for (const ParamInfo& i : kParamInfo) {
            text += std::string(i.name) + " = " + std::to_string(low ? i.lo : i.hi) + "\n";
            want.*(i.field) = low ? i.lo : i.hi;
        }
        Params p;
        ParamsFault fault;
        ASSERT_TRUE(apply_params(text, p, fault)) << fault.line << ": " << fault.what;
        EXPECT_TRUE(same(p, want));
    }
}

struct Row {
    std::string name;
    long long start = 0, min = 0, max = 0;
    double c_end = 0, r_end = 0;
    std::string unit;
};

// The table as the tuner reads it: `#` lines and blank lines skipped, a
// trailing `# ...` comment dropped, six comma-separated fields.
std::vector<Row> read_table(const std::string& table) {
    std::vector<Row> rows;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        Row r;
        const std::size_t hash = line.find('#');
        // Skips the blanks after the hash, so "# ticks" gives the unit "ticks".
        if (hash != std::string::npos) r.unit = line.substr(line.find_first_not_of(' ', hash + 1));
        std::istringstream f(line.substr(0, hash));
        // Holds four commas and a zero that ends the string for the comparison below. The comma
        // after the name is not among them, because getline consumes it.
        char comma[5] = {};
        std::getline(f, r.name, ',');
        f >> r.start >> comma[0] >> r.min >> comma[1] >> r.max >> comma[2] >> r.c_end >> comma[3] >> r.r_end;
        EXPECT_FALSE(f.fail()) << line;
        EXPECT_EQ(std::string(comma), ",,,,") << line;
        // Passes over the blanks left in front of the dropped comment. A seventh field would still
        // be unread after this, and the eof check would fail.
        f >> std::ws;
        EXPECT_TRUE(f.eof()) << line;
        rows.push_back(r);
    }
    return rows;
}

TEST(ParamsFile, TableReadBackGivesTheSameSet) {
    // Every parameter away from its default, alternately at either end.
    Params p;
    bool low = true;
    // The flip happens before the choice, so the first parameter gets its upper bound, the second
    // its lower bound, and so on.
    for (const ParamInfo& i : kParamInfo) p.*(i.field) = (low = !low) ? i.lo : i.hi;
    const std::string table = params_table(p, "a test");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(table.rfind("# Parameters in force: a test\n# name, start, min, max, c_end, r_end", 0), 0u) << table;
    const std::vector<Row> rows = read_table(table);
    // Must stop the test on a mismatch: the loop pairs rows[k] with kParamInfo[k], and surplus
    // rows would index past the end of that table.
    ASSERT_EQ(rows.size(), std::size(kParamInfo));
    std::string file;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const ParamInfo& i = kParamInfo[k];
        const Row& r = rows[k];
        EXPECT_EQ(r.name, i.name);
        EXPECT_EQ(r.min, i.lo);
        EXPECT_EQ(r.max, i.hi);
        // The step is a twentieth of the range but at least 1: horizon spans 10, giving 0.5, which
        // is raised to 1. The comparison is exact, so the table must print enough digits for the
        // double to read back unchanged.
        EXPECT_EQ(r.c_end, std::max(1.0, (i.hi - i.lo) / 20.0)) << i.name;
        EXPECT_EQ(r.r_end, 0.002);
        EXPECT_EQ(r.unit, i.unit);
        // The new file is made from the printed names and start values alone, so a value lost or
        // rounded in the table shows up in the final comparison.
        file += r.name + " = " + std::to_string(r.start) + "\n";
    }
    Params back;
    ParamsFault fault;
    ASSERT_TRUE(apply_params(file, back, fault)) << fault.line << ": " << fault.what;
    EXPECT_TRUE(same(back, p));
}

TEST(ParamsFile, CEndIsAnExactTwentiethOfTheRange) {
    // Ranges of 12, 165, 8699 and 75000 units among the shipped parameters.
    const std::string table = params_table(Params{}, "");
    // The line breaks at both ends make each string match a whole table line. For recall_near_r,
    // 11598 - 2899 = 8699, and a twentieth of that is 434.95, with no rounding to a whole number.
    for (const char* line :
         {"\nhorizon, 11, 6, 16, 1, 0.002  # ticks\n", "\npass_close_slope, 110, 55, 220, 8.25, 0.002  # points/unit\n",
          "\nrecall_near_r, 5799, 2899, 11598, 434.95, 0.002  # units\n",
          "\ndeath_per_step, 150000, 75000, 300000, 11250, 0.002  # points/tick\n"})
        EXPECT_NE(table.find(line), std::string::npos) << line;
}

TEST(Profiles, EveryShippedProfileLoads) {
    ASSERT_FALSE(profiles().empty());
    bool has_default = false;
    for (const Profile& pr : profiles()) {
        SCOPED_TRACE(pr.name);
        Params p;
        ParamsFault fault;
        EXPECT_TRUE(apply_params(pr.text, p, fault)) << fault.line << ": " << fault.what;
        std::string err;
        // p already holds this profile from the call above. Loading it again must still succeed,
        // since the "set twice" fault concerns repeats within one text. The null path means that
        // no file is added.
        EXPECT_TRUE(load_params(pr.name, nullptr, p, err)) << err;
        if (std::string(pr.name) == "default") {
            has_default = true;
            EXPECT_TRUE(same(p, Params{})) << "the default profile is the bot as built";
        }
    }
    EXPECT_TRUE(has_default);
}

// The process id in the file name keeps test processes running side by side apart. TearDown also
// runs after a failed assertion, so the file is removed either way.
class LoadParams : public testing::Test {
protected:
    std::string path = testing::TempDir() + "/load_params_" + std::to_string(getpid()) + ".params";
    // The temporary stream closes at the end of the statement, so the text is written out before
    // load_params opens the path. Binary mode keeps the line breaks as given.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(LoadParams, FileGoesOnTopOfTheProfile) {
    write("horizon = 9\n");
    Params p;
    std::string err;
    ASSERT_TRUE(load_params("default", path.c_str(), p, err)) << err;
    Params want;
    want.horizon = 9;
    EXPECT_TRUE(same(p, want));
}

TEST_F(LoadParams, FaultsAreOneLineAndChangeNothing) {
    write("# fine\nhorizon = 9\nhorizon = 99\n");
    struct Case {
        const char* profile;
        std::string file;
        std::string says;
    } const cases[] = {
        {"default", path, path + ":3: horizon: '99' is outside its range [6, 16]"},
        {"nope", "", "unknown profile 'nope'; the profiles are: default"},
        {"", "", "unknown profile ''"},
        {"default", path + ".missing", path + ".missing: cannot open: No such file or directory"},
        {"default", testing::TempDir(), testing::TempDir() + ": cannot read: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Params p;
        p.point = 40000;
        std::string err;
        // An empty file string in the table stands for no file and is passed as null.
        EXPECT_FALSE(load_params(c.profile, c.file.empty() ? nullptr : c.file.c_str(), p, err));
        EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos);
        // Where only the file is at fault, the valid profile named with it must not have been
        // applied to p either.
        EXPECT_EQ(p.point, 40000);
    }
}

}  // namespace
}  // namespace kavro::bot
