// ReadArgs: the template parser, the line parser and the "?" dialogue.
#include "dos/rdargs.h"
#include "utility/strings.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

// Turns a command line into slot words laid out by a template, and builds such a line from an
// argv. ReadArgs parses the template into Items, picks the line from the caller's buffer, the
// argument string or a "?" prompt, lets LineParser fill one Value per Item, and has store()
// convert those into words. Slots point into an RDArgsStore held by the RDArgs; its deques keep
// earlier elements in place as more are appended. Those pointers last until FreeArgs or the next
// successful ReadArgs on the same RDArgs. The caller's array is written only once everything has
// succeeded.
struct RDArgsStore {
    std::deque<std::string> strings;
    std::deque<LONG> numbers;
    std::deque<std::vector<IPTR>> arrays;
};

namespace
{

// One template entry: its interchangeable names and a flag for each modifier letter.
// "FROM=SRC/A/M" gives the names FROM and SRC with a and m set.
struct Item {
    std::vector<std::string> names;
    bool a = false, k = false, s = false, n = false, m = false, f = false, t = false;
    // Items with /K, /S or /T are reached by name only; the others can also take a bare word.
    bool positional() const { return !k && !s && !t; }
};

// What the parse found for one item, before anything reaches the caller's array.
struct Value {
    bool given = false;
    bool isSwitch = false;
    LONG switchValue = 0;
    // For a /T item this holds a mark instead of input: non-empty tells store() to use
    // switchValue, empty tells it to flip the caller's slot.
    std::string text;
    std::vector<std::string> list; // /M
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// A newline or NUL ends the line wherever it stands, even inside quotes, which is why isSpace()
// leaves the newline out.
bool isEnd(char c)
{
    return c == '\n' || c == '\0';
}

// Appends one Item per comma-separated entry. An empty template is valid and yields no items, so
// any word on the line is then one too many. On false, items may already hold the entries before
// the bad one.
bool parseTemplate(std::string_view tmpl, std::vector<Item> &items)
{
    if (tmpl.empty())
        return true;
    bool seenMulti = false;
    std::size_t i = 0;
    // The bound is inclusive so that a trailing comma is noticed: for "A," the second round starts
    // at i = 2 = size, finds an empty name and fails.
    while (i <= tmpl.size()) {
        std::size_t comma = tmpl.find(',', i);
        if (comma == std::string_view::npos)
            comma = tmpl.size();
        std::string_view itemText = tmpl.substr(i, comma - i);
        i = comma + 1;
        Item item;
        std::size_t slash = itemText.find('/');
        std::string_view names = itemText.substr(0, slash);
        std::size_t j = 0;
        while (j <= names.size()) {
            std::size_t eq = names.find('=', j);
            if (eq == std::string_view::npos)
                eq = names.size();
            std::string_view name = names.substr(j, eq - j);
            if (name.empty())
                return false;
            for (char c : name)
                if (isSpace(c) || isEnd(c) || c == '"')
                    return false;
            item.names.emplace_back(name);
            j = eq + 1;
        }
        while (slash != std::string_view::npos) {
            std::size_t next = itemText.find('/', slash + 1);
            std::string_view mod =
                itemText.substr(slash + 1, next == std::string_view::npos ? next : next - slash - 1);
            // Each modifier needs its own slash: "/A/K" is accepted, "/AK" is not.
            if (mod.size() != 1)
                return false;
            switch (std::toupper(static_cast<unsigned char>(mod[0]))) {
            case 'A':
                item.a = true;
                break;
            case 'K':
                item.k = true;
                break;
            case 'S':
                item.s = true;
                break;
            case 'N':
                item.n = true;
                break;
            case 'M':
                item.m = true;
                break;
            case 'F':
                item.f = true;
                break;
            case 'T':
                item.t = true;
                break;
            default:
                return false;
            }
            slash = next;
        }
        // Switches and toggles store a plain truth value, so a number, a list or the rest of the
        // line has nowhere to go.
        if ((item.s || item.t) && (item.n || item.m || item.f))
            return false;
        // One /M item per template, with or without /K; finish() relies on there being a single
        // list to take words back from.
        if (item.m && seenMulti)
            return false;
        seenMulti = seenMulti || item.m;
        items.push_back(std::move(item));
        if (comma == tmpl.size())
            break;
    }
    return true;
}

// Reads the line once from left to right. An object serves for one parse(), since pos_ and done_
// are not reset, and the line and the items must outlive it because it only refers to them.
class LineParser
{
  public:
    LineParser(std::string_view line, const std::vector<Item> &items) : line_(line), items_(items) {}

    // 0 or the IoErr number.
    LONG parse(std::vector<Value> &values)
    {
        // Values and items share their indexes from here through store().
        values.assign(items_.size(), Value{});
        for (;;) {
            skipSpace();
            if (atEnd())
                break;
            // A positional /F item needs the raw line from the start of this word, which pos_ has
            // passed by the time the item is chosen.
            std::size_t start = pos_;
            // A quoted word is not looked up as a keyword, so quoting lets a value be spelled like
            // one.
            if (line_[pos_] == '"') {
                std::string text;
                if (LONG err = readQuoted(text))
                    return err;
                if (LONG err = positional(values, std::move(text), start))
                    return err;
                if (done_)
                    break;
                continue;
            }
            // An unquoted word; "KEY=value" splits only when KEY is a keyword.
            std::size_t end = pos_;
            while (end < line_.size() && !isSpace(line_[end]) && !isEnd(line_[end]) && line_[end] != '=')
                ++end;
            int key = findKeyword(line_.substr(pos_, end - pos_));
            if (key >= 0 && end < line_.size() && line_[end] == '=') {
                pos_ = end + 1;
                if (LONG err = keyword(values, key, true))
                    return err;
            } else if (key >= 0 && (end >= line_.size() || isSpace(line_[end]) || isEnd(line_[end]))) {
                pos_ = end;
                skipLoneEquals();
                if (LONG err = keyword(values, key, false))
                    return err;
            } else {
                // pos_ still stands at the start of the word, so the "=" is read as part of it:
                // "a=b" without an item named a becomes the value "a=b".
                std::string text = readUnquoted();
                if (LONG err = positional(values, std::move(text), start))
                    return err;
            }
            if (done_)
                break;
        }
        return finish(values);
    }

  private:
    std::string_view line_;
    const std::vector<Item> &items_;
    std::size_t pos_ = 0;
    bool done_ = false; // a /F item took the rest of the line

    bool atEnd() const { return pos_ >= line_.size() || isEnd(line_[pos_]); }
    void skipSpace()
    {
        while (pos_ < line_.size() && isSpace(line_[pos_]))
            ++pos_;
    }
    // Lets "KEY = value" work like "KEY value". In "KEY =value" the sign touches the next word, so
    // nothing is skipped and the value is "=value".
    void skipLoneEquals()
    {
        std::size_t p = pos_;
        while (p < line_.size() && isSpace(line_[p]))
            ++p;
        if (p < line_.size() && line_[p] == '=' && (p + 1 >= line_.size() || isSpace(line_[p + 1])))
            pos_ = p + 1;
    }

    // Returns the index of the first item with this name in any letter case, or -1. Items without
    // /K are found too, so they can be given by name as well as by position.
    int findKeyword(std::string_view word) const
    {
        for (std::size_t i = 0; i < items_.size(); ++i)
            for (const auto &n : items_[i].names)
                if (equalNoCase(n, word))
                    return static_cast<int>(i);
        return -1;
    }

    std::string readUnquoted()
    {
        std::size_t start = pos_;
        while (pos_ < line_.size() && !isSpace(line_[pos_]) && !isEnd(line_[pos_]))
            ++pos_;
        return std::string(line_.substr(start, pos_ - start));
    }

    // Expects pos_ on the opening quote and leaves it just after the closing one. A star escapes
    // the next character, so "a*"b" reads as a"b. If the line ends first, the result is
    // ERROR_UNMATCHED_QUOTES.
    LONG readQuoted(std::string &out)
    {
        ++pos_; // the opening quote
        while (pos_ < line_.size() && !isEnd(line_[pos_])) {
            char c = line_[pos_++];
            if (c == '"')
                return 0;
            if (c == '*' && pos_ < line_.size() && !isEnd(line_[pos_])) {
                char e = line_[pos_++];
                switch (e) {
                case '"':
                    out += '"';
                    break;
                case '*':
                    out += '*';
                    break;
                case 'n':
                case 'N':
                    out += '\n';
                    break;
                case 'e':
                case 'E':
                    out += '\x1b';
                    break;
                default:
                    // An unknown escape keeps its star, so "*x" stays as written.
                    out += '*';
                    out += e;
                }
                continue;
            }
            out += c;
        }
        return ERROR_UNMATCHED_QUOTES;
    }

    // The next item as a value: quoted or up to the next blank.
    LONG readValue(std::string &out, bool *found)
    {
        *found = false;
        // found separates no value at all from an empty one: a pair of quotes with nothing between
        // them counts as found.
        if (atEnd())
            return 0;
        *found = true;
        if (line_[pos_] == '"')
            return readQuoted(out);
        out = readUnquoted();
        return 0;
    }

    // Trims blanks at both ends but leaves quotes and stars as typed, because /F text is not
    // unescaped.
    std::string restOfLine(std::size_t from) const
    {
        std::size_t end = from;
        while (end < line_.size() && !isEnd(line_[end]))
            ++end;
        while (end > from && isSpace(line_[end - 1]))
            --end;
        while (from < end && isSpace(line_[from]))
            ++from;
        return std::string(line_.substr(from, end - from));
    }

    // Fills the item that was named. attached means "=" followed the name directly and pos_ is
    // just past it. A repeated plain keyword replaces the earlier value, while /M appends to its
    // list.
    LONG keyword(std::vector<Value> &values, int index, bool attached)
    {
        const Item &item = items_[static_cast<std::size_t>(index)];
        Value &v = values[static_cast<std::size_t>(index)];
        if (item.s) {
            if (attached)
                return ERROR_TOO_MANY_ARGS;
            v.given = v.isSwitch = true;
            v.switchValue = DOSTRUE;
            return 0;
        }
        if (item.t) {
            v.isSwitch = true;
            if (!attached) {
                v.given = !v.given; // flipping twice gives the caller's value back
                v.switchValue = 0;  // resolved against the caller's slot in store()
                return 0;
            }
            std::string word;
            bool found = false;
            if (LONG err = readValue(word, &found))
                return err;
            // Any other word, or nothing after the "=", ends in ERROR_BAD_NUMBER.
            if (equalNoCase(word, "ON") || equalNoCase(word, "YES"))
                v.switchValue = DOSTRUE;
            else if (equalNoCase(word, "OFF") || equalNoCase(word, "NO"))
                v.switchValue = DOSFALSE;
            else
                return ERROR_BAD_NUMBER;
            v.given = true;
            v.text = "set"; // an explicit value, not a flip
            return 0;
        }
        if (item.f) {
            if (!attached)
                skipSpace();
            if (atEnd() && !attached)
                return ERROR_KEY_NEEDS_ARG;
            v.given = true;
            v.text = restOfLine(pos_);
            // pos_ is not moved past the text, so this flag is what stops parse() from reading it
            // again as words.
            done_ = true;
            return 0;
        }
        if (!attached)
            skipSpace();
        std::string text;
        bool found = false;
        if (LONG err = readValue(text, &found))
            return err;
        // "KEY=" at the end of the line is accepted as an empty value; a bare "KEY" there is an
        // error.
        if (!found && !attached)
            return ERROR_KEY_NEEDS_ARG;
        v.given = true;
        if (item.m)
            v.list.push_back(std::move(text));
        else
            v.text = std::move(text);
        return 0;
    }

    // Gives the word to the first positional item still free, in template order. Items already
    // given by name are passed over: with "FROM,TO" the line "FROM=a b" puts b into TO.
    LONG positional(std::vector<Value> &values, std::string text, std::size_t start)
    {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item &item = items_[i];
            if (!item.positional())
                continue;
            Value &v = values[i];
            // A /M item takes the word even when it already has some, so the items behind it get
            // nothing here; finish() serves the required ones.
            if (item.m) {
                v.given = true;
                v.list.push_back(std::move(text));
                return 0;
            }
            if (v.given)
                continue;
            v.given = true;
            if (item.f) {
                v.text = restOfLine(start);
                done_ = true;
            } else {
                v.text = std::move(text);
            }
            return 0;
        }
        return ERROR_TOO_MANY_ARGS;
    }

    LONG finish(std::vector<Value> &values)
    {
        // Required items after a /M item take their words from the end of its list.
        std::size_t multi = items_.size();
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].m && items_[i].positional())
                multi = i;
        if (multi < items_.size()) {
            auto &list = values[multi].list;
            // Going backwards keeps the words in order. With "FILES/M,X/A,Y/A" and "a b c", Y
            // takes c, then X takes b, and FILES keeps a. Optional items behind the list stay
            // empty unless named.
            for (std::size_t i = items_.size(); i-- > multi + 1;) {
                const Item &item = items_[i];
                if (item.a && item.positional() && !values[i].given && !list.empty()) {
                    values[i].given = true;
                    values[i].text = std::move(list.back());
                    list.pop_back();
                }
            }
            // A list drained this way counts as not given, so "FILES/M/A,TO/A" with the single
            // word "a" fails the check below.
            if (list.empty() && values[multi].given && !items_[multi].k)
                values[multi].given = false;
        }
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].a && !values[i].given)
                return ERROR_REQUIRED_ARG_MISSING;
        return 0;
    }
};

// Accepts a decimal number with an optional sign and nothing around it. *out is left alone on
// failure.
bool parseNumber(const std::string &text, LONG *out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
        // Stops long before v could overflow, yet lets 2147483648 through, which is valid with a
        // minus sign; the range check after the loop refuses it without one.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<LONG>(v);
    return true;
}

// Turns the parsed values into slot words, keeping their storage in the store.
LONG store(const std::vector<Item> &items, std::vector<Value> &values, const IPTR *callerSlots,
           RDArgsStore &st, std::vector<IPTR> &slots)
{
    slots.assign(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        Value &v = values[i];
        // An item that was not given keeps the caller's value, so defaults can be set in the array
        // beforehand. Without an array it is 0.
        slots[i] = callerSlots ? callerSlots[i] : 0;
        if (!v.given)
            continue;
        if (item.s) {
            slots[i] = toIPTR(DOSTRUE);
        } else if (item.t) {
            if (!v.text.empty())
                slots[i] = toIPTR(v.switchValue);
            else
                slots[i] = static_cast<LONG>(slots[i]) != 0 ? toIPTR(DOSFALSE) : toIPTR(DOSTRUE);
        } else if (item.m) {
            std::vector<IPTR> words;
            for (auto &text : v.list) {
                if (item.n) {
                    LONG number = 0;
                    if (!parseNumber(text, &number))
                        return ERROR_BAD_NUMBER;
                    // Numbers are passed by address, so a given 0 can be told from a slot left at
                    // 0.
                    st.numbers.push_back(number);
                    words.push_back(toIPTR(&st.numbers.back()));
                } else {
                    st.strings.push_back(std::move(text));
                    words.push_back(toIPTR(st.strings.back().c_str()));
                }
            }
            // The list carries no count; this null word marks its end.
            words.push_back(0);
            st.arrays.push_back(std::move(words));
            // The address is taken after the vector has moved into the store, where it stays.
            slots[i] = toIPTR(st.arrays.back().data());
        } else if (item.n) {
            LONG number = 0;
            if (!parseNumber(v.text, &number))
                return ERROR_BAD_NUMBER;
            st.numbers.push_back(number);
            slots[i] = toIPTR(&st.numbers.back());
        } else {
            st.strings.push_back(std::move(v.text));
            slots[i] = toIPTR(st.strings.back().c_str());
        }
    }
    return 0;
}

// Returns the text up to a newline, which is dropped, or up to the end of input or a failed read.
// End of input therefore looks like an empty answer.
std::string readLine(BPTR in)
{
    std::string line;
    char c;
    while (Read(in, &c, 1) == 1) {
        if (c == '\n')
            break;
        line += c;
    }
    return line;
}

bool isLoneQuestion(std::string_view line)
{
    std::size_t a = 0, b = line.size();
    while (a < b && (isSpace(line[a]) || isEnd(line[a])))
        ++a;
    while (b > a && (isSpace(line[b - 1]) || isEnd(line[b - 1])))
        --b;
    return line.substr(a, b - a) == "?";
}

void writeText(std::string_view text)
{
    BPTR out = Output();
    Write(out, text.data(), static_cast<LONG>(text.size()));
    // The prompt ends without a newline, so it is pushed out before ReadArgs waits for the answer.
    Flush(out);
}

} // namespace

// Frees the values but keeps the RDArgs usable. Clearing the pointer makes a second call do
// nothing.
void freeArgsStore(RDArgs *args)
{
    if (!args)
        return;
    delete args->RDA_Store;
    args->RDA_Store = nullptr;
}

// Invalidates the pointers ReadArgs put into the caller's array. An RDArgs supplied by the caller
// is emptied but not deleted.
void FreeArgs(RDArgs *args)
{
    if (!args)
        return;
    freeArgsStore(args);
    if (args->RDA_MadeByReadArgs)
        delete args;
}

// Returns null with the reason in IoErr on failure, leaving the array and the values of an earlier
// call untouched. The array needs one slot per template item.
RDArgs *ReadArgs(CONST_STRPTR tmpl, IPTR *array, RDArgs *args)
{
    std::vector<Item> items;
    if (!tmpl || !parseTemplate(tmpl, items)) {
        SetIoErr(ERROR_BAD_TEMPLATE);
        return nullptr;
    }
    std::string line;
    if (args && args->RDA_Source.CS_Buffer) {
        const CSource &src = args->RDA_Source;
        // Reading starts at the current position, with a negative one taken as 0: position 3 and
        // length 10 give 7 bytes. A position at or past the length gives an empty line.
        LONG from = std::max<LONG>(src.CS_CurChr, 0);
        if (src.CS_Length > from)
            line.assign(src.CS_Buffer + from, static_cast<std::size_t>(src.CS_Length - from));
    } else {
        line = GetArgStr();
    }
    // With RDAF_NOPROMPT the "?" is parsed as an ordinary word.
    if (isLoneQuestion(line) && !(args && (args->RDA_Flags & RDAF_NOPROMPT))) {
        for (;;) {
            writeText(std::string(tmpl) + ": ");
            line = readLine(Input());
            // The answer replaces the whole line. Another "?" shows the help, if there is one, and
            // asks again.
            if (!isLoneQuestion(line))
                break;
            if (args && args->RDA_ExtHelp) {
                std::string help = args->RDA_ExtHelp;
                if (!help.empty() && help.back() != '\n')
                    help += '\n';
                writeText(help);
            }
        }
    }

    std::vector<Value> values;
    LineParser parser(line, items);
    if (LONG err = parser.parse(values)) {
        SetIoErr(err);
        return nullptr;
    }
    auto *st = new RDArgsStore;
    std::vector<IPTR> slots;
    if (LONG err = store(items, values, array, *st, slots)) {
        // The slots point into this store, so they are dropped with it and never reach the array.
        delete st;
        SetIoErr(err);
        return nullptr;
    }
    if (array)
        std::copy(slots.begin(), slots.end(), array);
    RDArgs *result = args;
    if (!result) {
        result = new RDArgs;
        result->RDA_MadeByReadArgs = true;
    }
    // The old store goes only now that the call has succeeded. Pointers from an earlier call with
    // the same RDArgs end here.
    freeArgsStore(result);
    result->RDA_Store = st;
    SetIoErr(0);
    return result;
}

// Builds a line that LineParser splits back into the same words, leaving out argv[0] and ending in
// a newline; without arguments it is just the newline.
std::string argStrFromArgv(int argc, const char *const argv[])
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i] ? argv[i] : "";
        // An empty word would vanish between blanks, so it is written as a pair of quotes.
        bool quote = word.empty() || word[0] == '"';
        // A star alone does not call for quotes, because readUnquoted() takes it literally.
        for (char c : word)
            if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7f)
                quote = true;
        if (i > 1)
            line += ' ';
        if (!quote) {
            line += word;
            continue;
        }
        line += '"';
        for (char c : word) {
            switch (c) {
            case '"':
                line += "*\"";
                break;
            case '*':
                line += "**";
                break;
            case '\n':
                // A raw newline would end the line inside the quotes; readQuoted() turns this
                // escape back into one.
                line += "*N";
                break;
            case '\x1b':
                line += "*E";
                break;
            default:
                line += c;
            }
        }
        line += '"';
    }
    line += '\n';
    return line;
}
