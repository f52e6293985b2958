// The mail program as PHP runs it: the real binary in a root folder, its sendmail.ini written by
// the panel's own writer, a real SMTP server (aiosmtpd) for relaying, a real full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/config/tool_config.h"
#include "core/desk/log_tabs.h"
#include "core/settings/text.h"
#include "support/assembled_root.h"
#include "support/config_root.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Lists the full paths of the files in `folder` with that extension, sorted. A missing folder
// gives an empty list because the error_code form of directory_iterator reports into `ec` instead
// of throwing.
std::vector<std::string> Files(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == extension) names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A message's bytes through a pipe into `sendmail args...`, as PHP's mail() hands it over.
test::CommandResult Send(const std::string& program, const std::string& args,
                         const std::string& message, const std::string& prefix = "") {
    // The message is written to a file named after this process's pid and fed in through shell
    // redirection. `prefix` goes before the whole command, which lets a test wrap the program in
    // another one.
    const std::string file = fs::temp_directory_path() / ("mail-" + std::to_string(getpid()));
    // Binary mode keeps CR LF and every other byte exactly as the test wrote them.
    std::ofstream(file, std::ios::binary) << message;
    test::CommandResult result =
        test::RunCommand(prefix + "'" + program + "' " + args + " < " + file);
    fs::remove(file);
    return result;
}

class SendmailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program = f.root.Path("modules/sendmail/sendmail");
        fs::create_directories(fs::path(program).parent_path());
        fs::copy_file(std::string(VANTOREL_TOOLS_DIR) + "/sendmail", program);
    }
    // Writes sendmail.ini from the panel's current settings, so it must come after any f.Set that
    // should reach the program.
    void Configure() { WriteSendmailConfig(f.panel); }
    std::string MailFolder() const { return f.root.Path("userdata/temp/email"); }
    std::string DebugLog() const { return f.root.Read("userdata/logs/mail_debug.log"); }

    test::ConfigFixture f;
    std::string program;
};

TEST_F(SendmailTest, LocalModeKeepsEveryMessageWholeUnderItsOwnSortedName) {
    Configure();
    const std::string message =
        "From: Shop <shop@demo.test>\r\nTo: A <a@x.test>, b@y.test\r\nCc: \"Q, R\" <c@z.test>\r\n"
        "Bcc: hidden@w.test\r\nSubject: =?UTF-8?B?w7xiZXI=?=\r\nContent-Type: text/plain; "
        "charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nGrüße, Ünïcødé\nline two\n.\n"
        "after a lone dot\n";
    // Three sends of the same bytes must give three separate files.
    for (int i = 0; i < 3; ++i) {
        test::CommandResult sent = Send(program, "-local", message);
        ASSERT_EQ(sent.status, 0) << sent.out;
    }
    const auto stored = Files(MailFolder(), ".eml");
    ASSERT_EQ(stored.size(), 3u);
    for (const std::string& file : stored)
        EXPECT_EQ(test::ReadFile(file), message);  // Bcc and the lone dot included
    EXPECT_TRUE(Files(MailFolder(), ".tmp").empty());
    const std::string log = DebugLog();
    EXPECT_NE(log.find("stored " + stored[0]), std::string::npos) << log;
    EXPECT_NE(log.find("from shop@demo.test to a@x.test, b@y.test, c@z.test, hidden@w.test"),
              std::string::npos)
        << log;
    // A double click on a line of the mail log opens the message it names.
    std::vector<std::string> named, names;
    // Every non-empty log line is mapped to a file name, and the sorted result must equal the
    // stored names. So each line names exactly one message, and each message is named once.
    for (const std::string& line : Split('\n', log)) {
        if (!line.empty()) named.push_back(MailFileOfLine(line));
    }
    for (const std::string& file : stored)
        names.push_back(fs::path(file).filename().string());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, names) << log;
}

TEST_F(SendmailTest, ParallelSendersNeverOverwriteEachOther) {
    Configure();
    std::string command;
    // Twenty pipelines run in the background at once, each with its own subject. The closing
    // `wait` keeps RunCommand from returning before all of them have ended.
    for (int i = 0; i < 20; ++i)
        command +=
            "printf 'Subject: " + std::to_string(i) + "\\n\\nbody' | '" + program + "' -local & ";
    test::RunCommand(command + "wait");
    EXPECT_EQ(Files(MailFolder(), ".eml").size(), 20u);
}

TEST_F(SendmailTest, AFullDiskIsReportedAsFailureAndLeavesNoHalfMessage) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Configure();
    fs::create_directories(MailFolder());
    // A 256 KB message cannot fit in the 64 KB tmpfs. The prefix gives the program its own mount
    // namespace, mounts the tmpfs over the mail folder passed as $0, then execs the sendmail
    // command that Send appends as the remaining arguments.
    const std::string big(256 * 1024, 'x');
    // A 64 KB file system in a private mount namespace stands for the full disk.
    test::CommandResult sent = Send(
        program, "-local", "Subject: big\n\n" + big,
        "unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\" && "
        "exec \"$@\"' '" +
            MailFolder() + "' ");
    EXPECT_NE(sent.status, 0) << sent.out;
    EXPECT_NE(sent.out.find("No space left on device"), std::string::npos) << sent.out;
    EXPECT_NE(DebugLog().find("not stored"), std::string::npos) << DebugLog();
    EXPECT_TRUE(Files(MailFolder(), ".eml").empty());
}

// Relay mode against a local SMTP server that demands a login.
class SendmailRelayTest : public SendmailTest {
  protected:
    // Starts the test SMTP server in a forked child with its port, inbox, login and mode, then
    // waits until a TCP connection to the port succeeds. Only then does it set the relay settings
    // and write sendmail.ini, so the file holds this run's port.
    void StartServer(const std::string& mode) {
        port = test::FreePort();
        inbox = f.root.Path("inbox");
        fs::create_directories(inbox);
        server = fork();
        if (server == 0) {
            const std::string script =
                std::string(VANTOREL_SOURCE_DIR) + "/tests/support/smtp_server.py";
            const std::string portText = std::to_string(port);
            execl("/usr/bin/python3", "python3", script.c_str(), portText.c_str(), inbox.c_str(),
                  "mailer", "s3cret", mode.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit ends the child without running the parent's exit
            // handlers or flushing its copied stream buffers.
            _exit(127);
        }
        ASSERT_TRUE(test::WaitFor(20, [&] {
            // Bash opens the connection through /dev/tcp; status 0 means the server is listening.
            return test::RunCommand("bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
                                    "' 2>/dev/null")
                       .status == 0;
        })) << "the test SMTP server (python3-aiosmtpd) did not start";
        f.Set("email", "1");
        f.Set("smtp_server", "127.0.0.1");
        f.Set("smtp_port", std::to_string(port));
        f.Set("smtp_ssl", "0");
        f.Set("auth_username", "mailer");
        f.Set("auth_password", "s3cret");
        f.Set("debugmail", "1");
        Configure();
    }
    void TearDown() override {
        // server stays -1 when StartServer never forked, so nothing is signalled. waitpid collects
        // the child so it is not left as a zombie.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    pid_t server = -1;
    int port = 0;
    std::string inbox;
};

TEST_F(SendmailRelayTest, SendsThroughTheConfiguredServerWithItsLogin) {
    StartServer("accept");
    const std::string message =
        "From: shop@demo.test\nTo: a@x.test\nBcc: secret@x.test\nSubject: relayed\n\nline one\n"
        ".starts with a dot\n";
    // -t takes the recipients from the headers, which puts the Bcc address into the envelope
    // checked below while the delivered copy has no Bcc line. -f sets the envelope sender.
    test::CommandResult sent = Send(program, "-t -i -f bounce@demo.test", message);
    ASSERT_EQ(sent.status, 0) << sent.out << DebugLog();
    const std::string received = test::ReadFile(inbox + "/1.eml");
    // Lines arrive ended by CR LF, and the line beginning with a dot arrives as written.
    EXPECT_EQ(received,
              "From: shop@demo.test\r\nTo: a@x.test\r\nSubject: relayed\r\n\r\nline one\r\n"
              ".starts with a dot\r\n");
    EXPECT_EQ(test::ReadFile(inbox + "/1.envelope"),
              "from bounce@demo.test\nto a@x.test\nto secret@x.test\n");
    EXPECT_NE(DebugLog().find("sent: from bounce@demo.test"), std::string::npos) << DebugLog();
    // The dialogue is in the debug log, the login is not (neither plain nor base64-encoded).
    EXPECT_NE(DebugLog().find("C: AUTH PLAIN (login hidden)"), std::string::npos) << DebugLog();
    EXPECT_EQ(DebugLog().find("s3cret"), std::string::npos);
    EXPECT_EQ(DebugLog().find("AG1haWxlcgBzM2NyZXQ"), std::string::npos);
}

TEST_F(SendmailRelayTest, ARefusalOrABadLoginFailsWithTheServersAnswerLogged) {
    // In refuse mode the server turns the message down, and its answer must reach mail_error.log.
    StartServer("refuse");
    test::CommandResult sent = Send(program, "-t", "To: a@x.test\nSubject: no\n\nbody\n");
    EXPECT_NE(sent.status, 0);
    const std::string errors = f.root.Read("userdata/logs/mail_error.log");
    EXPECT_NE(errors.find("550 5.7.1 Relaying denied"), std::string::npos) << errors;

    // Rewriting sendmail.ini with a wrong password makes the login fail, and the server's 535
    // answer is logged.
    f.Set("auth_password", "wrong");
    Configure();
    sent = Send(program, "-t", "To: a@x.test\nSubject: no\n\nbody\n");
    EXPECT_NE(sent.status, 0);
    EXPECT_NE(f.root.Read("userdata/logs/mail_error.log").find("535"), std::string::npos)
        << f.root.Read("userdata/logs/mail_error.log");
    EXPECT_TRUE(Files(inbox, ".eml").empty());
}

// The injections of PHP's mail() and of hostile arguments, through the real command line: no
// line the server reads holds a bare CR, no address comes from anywhere but an address field,
// and a Bcc reaches the envelope only.
TEST_F(SendmailRelayTest, NoInjectedLineOrBccReachesTheServer) {
    StartServer("accept");
    // Each case holds a name for the failure message, the arguments, the message, and the exit
    // status the program must give.
    struct Case {
        const char* name;
        std::string args;
        std::string message;
        int status;
    };
    const std::string body = "Subject: s\n\nbody\n";
    // Header cases expect 65 and argument cases 64. Only the last case is accepted, which is why
    // exactly one message reaches the inbox below.
    const Case cases[] = {
        {"a CR inside the To field", "-t", "To: <a@x.test\rRCPT TO:<evil@y.test>>\n" + body, 65},
        {"mail() flattens CR LF to blanks", "-t", "To: victim@x.test  Bcc: other@y.test\n" + body,
         65},
        {"a recipient argument with CR LF", "\"$(printf 'victim@x.test\\r\\nBcc: other@y.test')\"",
         "To: victim@x.test\n" + body, 64},
        {"a sender argument with LF", "-t -f \"$(printf 'a@x.test\\nRCPT TO:<evil@y.test>')\"",
         "To: b@x.test\n" + body, 64},
        {"a Bcc behind a bare CR", "-t -f bounce@demo.test",
         "To: a@x.test\nCc: b@x.test\rBcc: secret@y.test\n" + body, 0},
    };
    for (const Case& c : cases) {
        const test::CommandResult sent = Send(program, c.args, c.message);
        EXPECT_EQ(sent.status, c.status) << c.name << ": " << sent.out;
    }
    ASSERT_EQ(Files(inbox, ".eml").size(), 1u);
    const std::string received = test::ReadFile(inbox + "/1.eml");
    // The bare CR ends the Cc line, so the Bcc behind it is read as its own header: dropped from
    // the delivered copy but kept among the envelope recipients.
    EXPECT_EQ(received, "To: a@x.test\r\nCc: b@x.test\r\nSubject: s\r\n\r\nbody\r\n");
    EXPECT_EQ(test::ReadFile(inbox + "/1.envelope"),
              "from bounce@demo.test\nto a@x.test\nto b@x.test\nto secret@y.test\n");
    std::string recipients;
    const std::string dialogue = test::ReadFile(inbox + "/dialogue");
    // Walks the server's dialogue line by line, checking that no line holds a CR and collecting
    // the RCPT commands.
    for (std::size_t at = 0; at < dialogue.size();) {
        const std::size_t end = dialogue.find('\n', at);
        const std::string line = dialogue.substr(at, end - at);
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        if (line.rfind("RCPT", 0) == 0) recipients += line + "\n";
        at = end + 1;
    }
    EXPECT_EQ(recipients, "RCPT TO:<a@x.test>\nRCPT TO:<b@x.test>\nRCPT TO:<secret@y.test>\n");
}

TEST_F(SendmailTest, AnSmtpDialogueOnStandardInputKeepsEachMessage) {
    Configure();
    // -bs speaks SMTP on standard input, here two transactions in one session. The first carries
    // the dot-stuffed line "..dot", which must be stored as ".dot"; 221 is the answer to QUIT.
    test::CommandResult session = Send(
        program, "-bs -local",
        "EHLO app\r\nMAIL FROM:<a@x.test>\r\nRCPT TO:<b@y.test>\r\nDATA\r\nSubject: one\r\n\r\n"
        "..dot\r\n.\r\nMAIL FROM:<a@x.test>\r\nRCPT TO:<c@y.test>\r\nDATA\r\nSubject: two\r\n"
        "\r\nx\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(session.status, 0) << session.out;
    EXPECT_NE(session.out.find("221"), std::string::npos) << session.out;
    const auto stored = Files(MailFolder(), ".eml");
    ASSERT_EQ(stored.size(), 2u);
    // The first name in sorted order holds the first message.
    EXPECT_EQ(test::ReadFile(stored[0]), "Subject: one\r\n\r\n.dot\r\n");
}

}  // namespace
}  // namespace vantorel
