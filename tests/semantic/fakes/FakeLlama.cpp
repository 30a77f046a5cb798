// Stands in for llama.cpp's llama-server and llama-embedding in tests: the
// program acts as the one its file name says. It appends its pid and
// arguments to the file named by FAKE_LLAMA_ARGV and behaves as the
// comma-separated words of FAKE_LLAMA_MODE ask (see below). Its vector of a
// text is the normalised count of the hashed words after the prompt's
// "| query: " or "| text: ", so a query finds the documents sharing its words.
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Plays either of two command-line programs, chosen by the base name of argv[0]; a name other than
// llama-embedding runs the server. main writes down the arguments and fills this mode string
// before either role starts, and has, number and text search it afresh at each call, so it must be
// set first. Both roles turn prompts into vectors with vectorOf and print them with array. The
// embedding role writes one JSON array to stdout and ends, while the server role answers HTTP
// connections one after another until it is killed.
std::string mode;

bool has(const std::string& word)
{
    // The commas at both ends make whole words match: in ",logs,zero," the word "zero" is found,
    // while "log" is not.
    const std::string m = "," + mode + ",";
    return m.find("," + word + ",") != std::string::npos;
}

long number(const std::string& key, long fallback)
{
    const std::string m = "," + mode;
    const size_t at = m.find("," + key + "=");
    // Skips the comma, the key and the "=": in ",dim=4" the match is at 0, so the digits start at
    // 0 + 3 + 2 = 5. atol stops at the next comma. The fallback stands for a missing key; a value
    // without digits gives 0.
    return at == std::string::npos ? fallback : std::atol(m.c_str() + at + key.size() + 2);
}

std::string text(const std::string& key)
{
    // The added last comma gives the final word an end to search for: in ",shape=data," the value
    // starts at 7 and the comma is at 11, so four characters are taken. A value cannot hold a
    // comma itself.
    const std::string m = "," + mode + ",";
    const size_t at = m.find("," + key + "=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size() + 2;
    return m.substr(from, m.find(',', from) - from);
}

void note(const std::string& line)
{
    if (const char* path = std::getenv("FAKE_LLAMA_ARGV")) {
        // Opening in append mode and closing again for one line puts it in the file at once, so it
        // is still there when the process is killed afterwards.
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
}

// Adds one block from "pid=" to "end" per run, without argv[0], so several starts can be told
// apart in the same file. With the variable unset or the file not writable the run goes on
// unrecorded.
void record(int argc, char** argv)
{
    const char* path = std::getenv("FAKE_LLAMA_ARGV");
    if (!path)
        return;
    FILE* f = std::fopen(path, "a");
    if (!f)
        return;
    std::fprintf(f, "pid=%d\n", int(getpid()));
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", argv[i]);
    std::fprintf(f, "end\n");
    std::fclose(f);
}

std::vector<double> vectorOf(const std::string& prompt)
{
    // The dimension must be at least 1, as the word hash is reduced modulo it and a text without
    // words writes to v[0].
    const long dim = number("dim", 768);
    std::vector<double> v(size_t(dim), 0.0);
    // Returns before the normalising step, which would divide by zero here.
    if (has("zero"))
        return v;
    std::string body = prompt;
    // The last occurrence of a marker counts, and the query marker is tried first; a prompt with
    // neither is hashed whole, its prefix included.
    for (const char* marker : {"| query: ", "| text: "}) {
        const size_t at = body.rfind(marker);
        if (at != std::string::npos) {
            body = body.substr(at + std::strlen(marker));
            break;
        }
    }
    std::string word;
    bool any = false;
    auto flush = [&] {
        if (word.empty())
            return;
        // The unsigned arithmetic wraps on overflow, so a word lands in the same bucket in every
        // run and in both roles. Two words may share a bucket, the more easily the smaller the
        // dimension.
        uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : word)
            h = (h ^ c) * 1099511628211ULL;
        v[h % uint64_t(dim)] += 1.0;
        any = true;
        word.clear();
    };
    // Bytes are taken as unsigned char because isalnum and tolower are undefined for negative
    // values. No locale is set, so ASCII letters and digits form words and the bytes of an
    // accented UTF-8 letter split one.
    for (unsigned char c : body) {
        if (std::isalnum(c))
            word += char(std::tolower(c));
        else
            flush();
    }
    // A word that ends with the text has no separator after it to trigger the flush.
    flush();
    // A text without words gets a unit vector on the first axis, which keeps the sum below from
    // being zero.
    if (!any)
        v[0] = 1.0;
    double sum = 0;
    for (double x : v)
        sum += x * x;
    // Dividing by the root of the sum of squares gives length 1: "red red car" in two buckets
    // counts 2 and 1, the sum is 5, and the values become about 0.894 and 0.447.
    for (double& x : v)
        x /= std::sqrt(sum);
    return v;
}

std::string array(const std::vector<double>& v)
{
    std::string out = "[";
    char buf[32];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%.7f" : "%.7f", v[i]);
        out += buf;
    }
    return out + "]";
}

// --- llama-embedding: "fail-stderr", "fail-silent", "logs", "one-short", "dim=N", "zero"

int embedding(int argc, char** argv)
{
    std::string prompt;
    // Stops one short of the end because the option needs a value after it; if it is given twice,
    // the later one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0)
            prompt = argv[i + 1];
    }
    // Both failures exit with 1 and leave stdout empty; they differ in whether stderr explains it.
    // This one wins if both words are set.
    if (has("fail-stderr")) {
        std::fprintf(stderr, "failed to load model");
        return 1;
    }
    if (has("fail-silent"))
        return 1;
    std::vector<std::string> pieces;
    const std::string sep = "<#embSep#>";
    size_t from = 0;
    // Yields at least one piece: an empty prompt gives one empty piece, and a separator at the
    // very end adds an empty one after it.
    while (true) {
        const size_t at = prompt.find(sep, from);
        pieces.push_back(prompt.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + sep.size();
    }
    // Gives one vector fewer than there were prompts; a single prompt leaves "[]".
    if (has("one-short"))
        pieces.pop_back();
    // Puts text on stdout before the array, and more follows after it, so a reader has to pick the
    // array out.
    if (has("logs"))
        std::printf("llama_model_loader: loaded meta data\nmain: embedding %zu prompts (ok)\n", pieces.size());
    std::string out = "[";
    for (size_t i = 0; i < pieces.size(); ++i)
        out += (i ? "," : "") + array(vectorOf(pieces[i]));
    std::printf("%s]\n", out.c_str());
    if (has("logs"))
        std::printf("llama_perf_context_print: done (took a while)\n");
    return 0;
}

// --- llama-server: "exit-start", "unhealthy=N", "never-healthy", "ignore-term",
// "shape=flat|data|list|nested|nested2|arrays", "chunked", "fail-after=N",
// "foreign-once=FILE", "dim=N", "zero"

std::string jsonContent(const std::string& body)
{
    const size_t key = body.find("\"content\"");
    if (key == std::string::npos)
        return {};
    // Steps from the key to its colon, then to the first character after the opening quote. This
    // is a text search and not a JSON parser, so the value must be a string.
    size_t i = body.find('"', body.find(':', key) + 1) + 1;
    std::string out;
    for (; i < body.size() && body[i] != '"'; ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) {
            ++i;
            out += body[i] == 'n' ? '\n' : body[i] == 't' ? '\t' : body[i] == 'u' ? (i += 4, '?') : body[i];
        } else {
            out += body[i];
        }
    }
    return out;
}

std::string shaped(const std::vector<double>& v)
{
    const std::string shape = text("shape");
    const std::string a = array(v);
    if (shape == "data")
        return "{\"object\":\"list\",\"data\":[{\"index\":0,\"embedding\":" + a + "}]}";
    if (shape == "list")
        return "[{\"index\":0,\"embedding\":" + a + "}]";
    if (shape == "nested")
        return "[{\"index\":0,\"embedding\":[" + a + "]}]";
    if (shape == "nested2")
        return "{\"embedding\":[" + a + "," + a + "]}";
    if (shape == "arrays")
        return "[" + a + "]";
    // No branch tests for "flat": that word, an unknown shape and no shape at all end here.
    return "{\"embedding\":" + a + "}";
}

void answer(int fd, int status, const std::string& body)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error")
                       + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    std::string out;
    if (has("chunked")) {
        out = head + "Transfer-Encoding: chunked\r\n\r\n";
        // A chunk of size 0 ends a chunked body, so neither half may be empty. The shortest body
        // sent here, "{}", gives two chunks of one byte.
        const size_t half = body.size() / 2;
        for (const std::string& part : {body.substr(0, half), body.substr(half)}) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            out += size + part + "\r\n";
        }
        out += "0\r\n\r\n";
    } else {
        out = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    size_t at = 0;
    while (at < out.size()) {
        // send may take just a part, hence the loop. MSG_NOSIGNAL turns a client that hung up into
        // an error return; otherwise SIGPIPE would end the program.
        const ssize_t n = send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += size_t(n);
    }
}

void serve(int listener)
{
    long healthAnswers = 0;
    long embeddings = 0;
    // -1 stands for never; otherwise it is the number of 503 answers before the first 200:
    // "unhealthy=2" gives 503, 503, 200.
    const long unhealthy = has("never-healthy") ? -1 : number("unhealthy", 0);
    const long failAfter = number("fail-after", -1);
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string request;
        char buf[65536];
        // Stays at npos until the blank line after the headers has arrived, then holds the full
        // request length.
        size_t need = std::string::npos;
        while (true) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, size_t(n));
            const size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && need == std::string::npos) {
                // The length counts just when it stands before the blank line, so the same words
                // in a body are ignored. With the blank line at 100 and a length of 20 the request
                // is complete at 124 bytes; without the header it ends at 104.
                const size_t cl = request.find("Content-Length: ");
                need = end + 4
                    + (cl != std::string::npos && cl < end ? std::strtoul(request.c_str() + cl + 16, nullptr, 10) : 0);
            }
            if (need != std::string::npos && request.size() >= need)
                break;
        }
        // rfind at position 0 tests for a prefix, so a longer path that begins the same way
        // matches too.
        if (request.rfind("GET /health", 0) == 0) {
            const bool ok = unhealthy >= 0 && healthAnswers >= unhealthy;
            ++healthAnswers;
            // Noted before the answer is sent, so a client that has seen the status finds the line
            // already in the file.
            note(ok ? "health=200" : "health=503");
            answer(fd, ok ? 200 : 503, ok ? "{\"status\":\"ok\"}" : "{\"error\":\"Loading model\"}");
        } else if (request.rfind("POST /embedding", 0) == 0) {
            // Failed requests are counted as well, so once reached the failure lasts:
            // "fail-after=1" answers 200 once and 500 from then on.
            if (failAfter >= 0 && embeddings >= failAfter)
                answer(fd, 500, "{\"error\":{\"code\":500,\"message\":\"boom\"}}");
            else
                answer(fd, 200, shaped(vectorOf(jsonContent(request.substr(request.find("\r\n\r\n") + 4)))));
            ++embeddings;
        } else {
            answer(fd, 404, "{}");
        }
        close(fd);
    }
}

int server(int argc, char** argv)
{
    // An ignored signal stays ignored across fork, so with "foreign-once" both processes outlive
    // SIGTERM.
    if (has("ignore-term"))
        std::signal(SIGTERM, SIG_IGN);
    if (has("exit-start"))
        return 3;
    // Without a --port argument this stays 0, and the system picks a free port.
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets a restarted server bind its port again while connections of the previous one are still
    // in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0)
        return 4;
    const std::string foreign = text("foreign-once");
    // The file marks that the hand-over has happened: the start that finds it missing creates it
    // and forks, and later starts serve normally.
    if (!foreign.empty() && access(foreign.c_str(), F_OK) != 0) {
        // Someone else's program answering on our port: a second process
        // serves while the one we started holds no socket.
        FILE* f = std::fopen(foreign.c_str(), "w");
        if (f)
            std::fclose(f);
        // The second process serves only once the first holds no copy of
        // the socket any more.
        int handOver[2];
        if (pipe(handOver) != 0)
            return 5;
        if (fork() == 0) {
            // The read below ends when no process holds the write end any more, so the child must
            // drop its own copy or it would wait for ever.
            close(handOver[1]);
            char byte;
            // No byte is ever written. The closed pipe makes read return 0, which ends the loop;
            // an interrupted read returns -1 and is tried again.
            while (read(handOver[0], &byte, 1) < 0) {
            }
            serve(listener);
        }
        // The socket has to be closed before the write end of the pipe, whose closing is the
        // child's sign to start serving.
        close(listener);
        close(handOver[0]);
        close(handOver[1]);
        // Stays alive without a socket, so the recorded pid belongs to a running process that
        // answers nothing.
        while (true)
            pause();
    }
    serve(listener);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    record(argc, argv);
    // Unset leaves the mode empty, and each setting then takes its default.
    if (const char* m = std::getenv("FAKE_LLAMA_MODE"))
        mode = m;
    const char* slash = std::strrchr(argv[0], '/');
    const std::string name = slash ? slash + 1 : argv[0];
    return name == "llama-embedding" ? embedding(argc, argv) : server(argc, argv);
}
