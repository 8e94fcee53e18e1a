// report on the simulated installation: a self-contained page that holds every reader, the
// G35 settings, the VE-K17, the checks and the supply chart; every outside text escaped; the
// file written only where nothing is in the way.
#include "CliRig.h"
#include "ReportHtml.h"
#include "trace/TempDirectory.h"

#include <filesystem>
#include <regex>

namespace {

using nlohmann::json;

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class Report : public testing::Test {
protected:
    int Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--simulated", "report", "--html", Page});
        return Rig.Run(arguments);
    }
    std::string Html() const { return TempDirectory::Content(Page); }

    TempDirectory Directory;
    std::string Page = Directory.Path("site.html");
    CliRig Rig;
};

TEST_F(Report, HoldsEveryReaderTheG35TheK17TheChecksAndTheChart)
{
    ASSERT_EQ(Run({"--json", "--site", "Biuro", "--technician", "Jan Nowak", "--k17"}), 0) << Rig.Err.str();
    const std::string html = Html();
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"pl\">"));
    EXPECT_NE(html.find("<h1>Protokół uruchomienia instalacji</h1>"), std::string::npos);
    EXPECT_NE(html.find("<td>Obiekt</td><td>Biuro</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Technik</td><td>Jan Nowak</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Data</td><td>2024-01-01 00:00 UTC</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Numer seryjny</td><td>1201</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Prędkość magistrali</td><td>57600 baud</td>"), std::string::npos);
    EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);
    // Every reader in the table and in the chart: one voltage and one ripple bar each.
    for (const char* reader : {"<td>1001</td><td>VE-H63</td>", "<td>1002</td><td>VE-H66</td>",
                               "<td>2040</td><td>QOR-H162</td>", "<td>310</td><td>VE-N61</td>",
                               "<td>77</td><td>VE-F68</td>", "<td>35</td><td>VE-G64</td>"})
        EXPECT_NE(html.find(reader), std::string::npos) << reader;
    EXPECT_EQ(Occurrences(html, "<svg "), 1u);
    EXPECT_EQ(Occurrences(html, "<rect "), 12u);
    EXPECT_NE(html.find("<title>VE-H63 1001: 12.3</title>"), std::string::npos);
    EXPECT_NE(html.find("<title>VE-H63 1001: 40</title>"), std::string::npos);
    // The limits as lines: 11 and 14 V, 200 mV.
    EXPECT_EQ(Occurrences(html, "class=\"limit\""), 3u);
    EXPECT_NE(html.find("granica 11<"), std::string::npos);
    EXPECT_NE(html.find("granica 14<"), std::string::npos);
    EXPECT_NE(html.find("granica 200<"), std::string::npos);
    // The G35 module's settings and its two readers; the VE-K17; the verdict.
    EXPECT_NE(html.find("<td>VE-G64 35</td><td>4 s</td><td>Wejścia i Wyjścia</td><td>Wejścia i Wyjścia</td>"
                        "<td>VE-H60 36, v3<br>VE-H60 37, v3</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<h2>Czytnik klawiaturowy VE-K17</h2>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>Czytnik dostępny</td><td>VE-N61 310</td><td>nie</td><td><span class=\"fail\">błąd"),
              std::string::npos);
    EXPECT_NE(html.find("instalacja wymaga poprawek"), std::string::npos);
    // Nothing comes from outside the page, and the page forbids it.
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
    EXPECT_FALSE(std::regex_search(html, std::regex("(src|href)=|url\\(|@import")));

    // --json: the same content as data.
    const json document = Rig.Json();
    EXPECT_EQ(document["command"], "report");
    EXPECT_EQ(document["site"], "Biuro");
    EXPECT_EQ(document["html"], Page);
    EXPECT_EQ(document["result"], "fail");
    EXPECT_EQ(document["readers"].size(), 6u);
    EXPECT_EQ(document["readers"][5]["g35_settings"]["time_s"], 4);
    EXPECT_EQ(document["k17"]["state"], "connected");
    EXPECT_EQ(document["checks"].size(), 38u);
}

TEST_F(Report, InEnglishWhenAsked)
{
    ASSERT_EQ(Run({"--lang", "en"}), 0) << Rig.Err.str();
    const std::string html = Html();
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
    EXPECT_NE(html.find("<h1>Commissioning report</h1>"), std::string::npos);
    EXPECT_NE(html.find("the site failed"), std::string::npos);
}

// Without a manager and a VE-K17, the report says why in its own language.
TEST_F(Report, GivesAnAbsentDeviceInItsLanguage)
{
    const std::string scene = Directory.Path("scene.json");
    TempDirectory::Put(scene, R"({"manager": null, "k17": false})");
    struct Case {
        const char* Language;
        std::vector<std::string> Parts;
    };
    for (const Case& row : {Case{"pl",
                                 {"<p class=\"fail\">brak (nie jest podłączony)</p>",
                                  "<h2>Czytnik klawiaturowy VE-K17</h2>\n<p>brak (nie jest podłączony)</p>",
                                  "<td>nie (nie jest podłączony)</td>"}},
                            Case{"en",
                                 {"<p class=\"fail\">absent (no RaVUVE Manager is attached)</p>",
                                  "<p>absent (no VE-K17 is attached)</p>",
                                  "<td>no (no RaVUVE Manager is attached)</td>"}}}) {
        ASSERT_EQ(Rig.Run({"--simulated", "--scene", scene, "report", "--html", Page, "--overwrite", "--k17", "--lang",
                           row.Language}),
                  0)
            << Rig.Err.str();
        const std::string html = Html();
        for (const std::string& part : row.Parts)
            EXPECT_NE(html.find(part), std::string::npos) << row.Language << ": " << part;
        if (std::string(row.Language) == "pl") {
            EXPECT_EQ(html.find("attached"), std::string::npos);
        }
    }
}

TEST_F(Report, EscapesEveryOutsideText)
{
    ASSERT_EQ(Run({"--site", "<script>alert(1)</script>", "--technician", "\"O'Brien\" & co"}), 0) << Rig.Err.str();
    const std::string html = Html();
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>&quot;O&#39;Brien&quot; &amp; co</td>"), std::string::npos);
}

TEST_F(Report, LeavesAFileInTheWayAlone)
{
    TempDirectory::Put(Page, "kept");
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(Rig.Err.str(), "ravuve-cli: cannot write the report: " + Page + " exists; it is left as it is\n");
    EXPECT_EQ(Html(), "kept");
    EXPECT_EQ(Run({"--overwrite"}), 0) << Rig.Err.str();
    EXPECT_TRUE(Html().starts_with("<!DOCTYPE html>"));
}

TEST_F(Report, ReplacesWhatAStoppedRunLeft)
{
    TempDirectory::Put(Page, "old");
    TempDirectory::Put(Page + ".new", "left by a run stopped before its rename");
    EXPECT_EQ(Run({"--overwrite"}), 0) << Rig.Err.str();
    EXPECT_TRUE(Html().starts_with("<!DOCTYPE html>"));
    EXPECT_FALSE(std::filesystem::exists(Page + ".new"));
}

TEST_F(Report, NeverWritesThroughALink)
{
    const std::string target = Directory.Path("elsewhere");
    TempDirectory::Put(target, "kept");
    std::error_code refused;
    std::filesystem::create_symlink(target, Page, refused);
    if (refused)
        GTEST_SKIP() << "this system makes no symbolic link here: " << refused.message();
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(TempDirectory::Content(target), "kept");
    // Replacing replaces the link, and the file it named stays as it was; so does a link left
    // at the new file's name.
    std::filesystem::create_symlink(target, Page + ".new");
    EXPECT_EQ(Run({"--overwrite"}), 0) << Rig.Err.str();
    EXPECT_EQ(TempDirectory::Content(target), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(Page));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Page + ".new")));
}

struct EscapeCase {
    std::string Text;
    std::string Html;
};
void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.Html; }
class Escaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, LeavesNoMarkupAndOnlyValidUtf8)
{
    EXPECT_EQ(HtmlEscaped(GetParam().Text), GetParam().Html);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escaping,
    testing::Values(EscapeCase{"VE-H63", "VE-H63"}, EscapeCase{"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
                    EscapeCase{"Kraków", "Kraków"}, EscapeCase{"a\tb\nc\x01\x7F", "a b c"},
                    EscapeCase{"\xC3", "\xEF\xBF\xBD"},                       // cut short
                    EscapeCase{"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // an overlong '<'
                    EscapeCase{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
                    EscapeCase{"\xF4\x90\x80\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"}));

}  // namespace
