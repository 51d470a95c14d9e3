// payroll: personal income tax and surtax of a small firm's workers, kept in the worker file
// "poduzece.dat", with a menu to enter, list, print and sort them.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/text/numbers.h"
#include "platform/files/record.h"

namespace {

constexpr std::string_view kWorkerFile = "poduzece.dat";

// ---------------------------------------------------------------- The worker record
// One worker in the first 40 bytes of a 128-byte record: the name padded with blanks to 20 bytes,
// then five little-endian singles. The rest of the record holds zero bytes.
constexpr std::size_t kNameWidth = 20;

struct WorkerRecord {
    std::string name = std::string(kNameWidth, ' ');
    float untaxed = 0;
    float income = 0;
    float tax = 0;
    float surtax = 0;
    float payout = 0;
};

// The name of a record's bytes. A record beyond the end of the file reads as zero bytes, which show
// as a blank name.
std::string nameOf(std::string_view record) {
    std::string name = unpackText(record, 0, kNameWidth);
    std::replace(name.begin(), name.end(), '\0', ' ');
    return name;
}

WorkerRecord unpackWorker(std::string_view record) {
    WorkerRecord worker;
    worker.name = nameOf(record);
    worker.untaxed = unpackFloat(record, 20);
    worker.income = unpackFloat(record, 24);
    worker.tax = unpackFloat(record, 28);
    worker.surtax = unpackFloat(record, 32);
    worker.payout = unpackFloat(record, 36);
    return worker;
}

// The whole 128 bytes of a record: the worker, then zero bytes.
std::string packWorker(const WorkerRecord& worker) {
    std::string record(RandomFile::kRecordLength, '\0');
    packText(record, 0, kNameWidth, worker.name);
    packFloat(record, 20, worker.untaxed);
    packFloat(record, 24, worker.income);
    packFloat(record, 28, worker.tax);
    packFloat(record, 32, worker.surtax);
    packFloat(record, 36, worker.payout);
    return record;
}

// A typed name as the file keeps it: cut to 20 bytes or padded with blanks.
std::string fitName(std::string_view typed) { return fitText(typed, kNameWidth); }

WorkerRecord readWorker(RandomFile& file, int record) { return unpackWorker(file.get(record)); }
void writeWorker(RandomFile& file, int record, const WorkerRecord& worker) { file.put(record, packWorker(worker)); }
std::string readName(RandomFile& file, int record) { return nameOf(file.get(record)); }
// A name-only write: the five amounts of the record stay as they were.
void writeName(RandomFile& file, int record, const std::string& name) { file.put(record, fitName(name)); }

// The last record number that a count reaches: records 1, 2, ... as long as they are not greater
// than the count (2.5 reaches record 2, 0 and below reach none).
int lastRecord(float count) {
    if (!(count >= 1)) return 0;
    return double(count) >= INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(std::floor(count));
}

// A record number formed from a count: the count rounded to a whole number, halves to even.
int recordNumber(float count) {
    const double whole = roundHalfEven(count);
    if (whole >= INT_MAX / 2) return INT_MAX / 2;
    if (whole <= INT_MIN / 2) return INT_MIN / 2;
    return static_cast<int>(whole);
}

// ---------------------------------------------------------------- Screens shared by the choices
const std::string kBlanks11(11, ' ');
const std::string kBlanks21(21, ' ');

void waitForSpace(Console& con) {
    while (con.pollKey() != " ") {
    }
}

// ---------------------------------------------------------------- Choices 1, 2 and 7: names
void enterWorkers(Console& con, float count) {
    RandomFile file = con.openRandom(kWorkerFile);
    con.clear();
    for (int i = 1; i <= lastRecord(count); ++i) {
        WorkerRecord worker;
        worker.name = fitName(con.inputText("Ime i prezime:"_cp));
        writeWorker(file, i, worker);
    }
    file.close();
}

void addWorker(Console& con, int record) {
    RandomFile file = con.openRandom(kWorkerFile);
    con.clear();
    WorkerRecord worker;
    worker.name = fitName(con.inputText("Ime i prezime novog radnika"_cp));
    writeWorker(file, record, worker);
    file.close();
}

void changeNames(Console& con, float count) {
    con.clear();
    RandomFile file = con.openRandom(kWorkerFile);
    for (int i = 1; i <= lastRecord(count); ++i) {
        con.print("Sadašnje stanje - "_cp.str() + readName(file, i));
        // Only a lower-case "d" changes the name.
        if (con.inputText("Želite promjenu D/N"_cp) == "d")
            writeName(file, i, fitName(con.inputText("Novi naziv:"_cp)));
    }
    file.close();
    con.newLine();
    con.print(kBlanks11 + "PRITISNITE >SPACE< ZA NASTAVAK"_cp.str());
    waitForSpace(con);
}

// ---------------------------------------------------------------- Choices 3 and 4: incomes and tax
void enterIncomes(Console& con, float count) {
    RandomFile file = con.openRandom(kWorkerFile);
    con.clear();
    for (int i = 1; i <= lastRecord(count); ++i) {
        WorkerRecord worker = readWorker(file, i);
        con.setColor(14);
        con.print(worker.name);
        con.setColor(15);
        worker.income = con.inputNumber("Osobni dohodak:"_cp);
        worker.untaxed = con.inputNumber("Neoporezivi dio dohodka:"_cp);
        writeWorker(file, i, worker);
    }
    file.close();
}

// The tax rule: the lower rate on the part below the bracket threshold, and the higher rate on the
// part above 2100 (not 2400, so the tax jumps at the threshold).
constexpr float kBracketThreshold = 2400;
constexpr float kLowerRate = 0.2f;
constexpr float kHigherRate = 0.35f;
constexpr float kHigherRateStart = 2100;
constexpr double kPercentDivisor = 100;

// Each difference is a single before it meets its rate; the products are added in double and the
// sum becomes a single once. A result beyond the single range is the run time's Overflow error.
float taxOf(float income, float untaxed) {
    if (income < untaxed) return 0;
    if (income < kBracketThreshold) return toSingle(static_cast<double>(toSingle(income - untaxed)) * kLowerRate);
    const double lowerPart = static_cast<double>(toSingle(kBracketThreshold - untaxed)) * kLowerRate;
    const double higherPart = static_cast<double>(toSingle(income - kHigherRateStart)) * kHigherRate;
    return toSingle(lowerPart + higherPart);
}

void computeTax(Console& con, float count) {
    RandomFile file = con.openRandom(kWorkerFile);
    con.clear();
    const float surtaxPercent = con.inputNumber("Iznos prireza u postocima:"_cp);
    for (int i = 1; i <= lastRecord(count); ++i) {
        WorkerRecord worker = readWorker(file, i);
        // An amount that is no number (a damaged file) would end the sums with a bare Overflow.
        if (std::isnan(worker.income) || std::isnan(worker.untaxed))
            con.error("Overflow: an amount in record " + std::to_string(i) + " of " + std::string(kWorkerFile) +
                     " is not a number");
        worker.tax = taxOf(worker.income, worker.untaxed);
        worker.surtax = toSingle(static_cast<double>(worker.tax) * surtaxPercent / kPercentDivisor);
        worker.payout = toSingle(static_cast<double>(worker.income) - worker.tax - worker.surtax);
        writeWorker(file, i, worker);
    }
    file.close();
    con.print("Porez i prirez su izračunati!"_cp);
}

// ---------------------------------------------------------------- Choices 5, 6 and 8: listing and sorting
struct ListColumn {
    int column;
    std::string_view heading;
    int color;
    float WorkerRecord::*amount;  // null for the name
};

const std::array<ListColumn, 6> kListColumns = {{
    {1, "IME", 10, nullptr},
    {21, "DOHODAK", 11, &WorkerRecord::income},
    {31, "BEZ POREZA", 12, &WorkerRecord::untaxed},
    {45, "POREZ", 13, &WorkerRecord::tax},
    {55, "PRIREZ", 14, &WorkerRecord::surtax},
    {65, "ISPLATA", 4, &WorkerRecord::payout},
}};

constexpr int kFirstListRow = 3;
constexpr int kScreenRows = 25;
// Workers 1 to 23 stand on rows 3 to 25; a longer list goes on in further screenfuls of 23.
constexpr int kWorkersPerScreen = kScreenRows - kFirstListRow + 1;
// Between screenfuls the empty row under the headings asks for the space bar.
constexpr int kMoreRow = 2;

void listHeadings(Console& con) {
    con.setColor(9, 15);
    for (const ListColumn& c : kListColumns) {
        con.setCursor(1, c.column);
        con.print(c.heading);
    }
    con.setColor(9, 0);
}

void listWorkers(Console& con, float count) {
    RandomFile file = con.openRandom(kWorkerFile);
    con.clear();
    listHeadings(con);
    const int last = lastRecord(count);
    for (int i = 1; i <= last; ++i) {
        const int slot = (i - 1) % kWorkersPerScreen;
        if (slot == 0 && i > 1) {
            con.setCursor(kMoreRow, 1);
            con.print(kBlanks11 + "PRITISNITE >SPACE< ZA NASTAVAK"_cp.str(), End::stay);
            waitForSpace(con);
            con.clear();
            listHeadings(con);
        }
        const WorkerRecord worker = readWorker(file, i);
        const int row = kFirstListRow + slot;
        // A line end on the bottom row would scroll the list away, so there the cursor stays.
        const End end = row == kScreenRows ? End::stay : End::line;
        for (const ListColumn& c : kListColumns) {
            con.setColor(c.color);
            con.setCursor(row, c.column);
            if (c.amount == nullptr) con.print(worker.name, end);
            else con.print(worker.*c.amount, end);
        }
    }
    file.close();
    waitForSpace(con);
}

// The heading's words stand over the first digits of the number columns.
constexpr std::string_view kPrinterHeading =
    "IME                   DOHODAK     NEPOREZ      POREZ      PRIREZ      ISPLATA";

void printWorkers(Console& con, float count) {
    RandomFile file = con.openRandom(kWorkerFile);
    con.clear();
    con.print(std::string(24, ' ') + "T I S K A M !");
    con.printerPrint(kPrinterHeading);
    con.printerPrint(std::string(78, '_'));
    con.printerPrint("");
    for (int i = 1; i <= lastRecord(count); ++i) {
        const WorkerRecord worker = readWorker(file, i);
        con.printerPrint(worker.name + " ", End::stay);
        con.printerPrint(worker.income, End::stay);
        con.printerPrint(std::string(6, ' '), End::stay);
        con.printerPrint(worker.untaxed, End::stay);
        con.printerPrint(std::string(8, ' '), End::stay);
        con.printerPrint(worker.tax, End::stay);
        con.printerPrint(std::string(6, ' '), End::stay);
        con.printerPrint(worker.surtax, End::stay);
        con.printerPrint(std::string(6, ' '), End::stay);
        con.printerPrint(worker.payout);
    }
    file.close();
}

// Byte order of code page 852: blanks before letters, capitals before small letters, the accented
// letters after all plain ones.
bool sortsAfter(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// An exchange sort of the names alone: for each record i, every later record j whose name sorts
// before i's trades names with it. The amounts stay with their record numbers.
//
// The names are read once and sorted in memory, and the file is replaced at once by its sorted
// form, so that a failure or a kill leaves the old file or the sorted one. The bytes are exactly
// those that the record-by-record exchanges give: a name written back is blank-padded (a zero byte
// in it becomes a blank) and a record written past the end is whole. Where no name holds a zero
// byte and every record is whole, a name is written exactly where the sorted order differs; else
// the exchanges are played through in memory to find the records they write.
void sortByName(Console& con, float count) {
    RandomFile file = con.openRandom(kWorkerFile);
    const int last = lastRecord(count);
    if (last >= 2) {
        // A record number the file cannot hold is the run time's error before anything moves.
        file.get(last);
        std::string bytes = file.contents();
        const std::size_t size = bytes.size();
        std::vector<std::string> names(last);
        bool plain = true;
        for (int k = 0; k < last; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * RandomFile::kRecordLength;
            const std::string stored = unpackText(std::string_view(bytes).substr(std::min(at, size)), 0, kNameWidth);
            names[k] = nameOf(stored);
            plain = plain && names[k] == stored && at + RandomFile::kRecordLength <= size;
        }
        std::vector<std::string> sorted = names;
        std::vector<bool> written(last, false);
        if (plain) {
            std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return sortsAfter(b, a); });
            for (int k = 0; k < last; ++k) written[k] = sorted[k] != names[k];
        } else {
            for (int i = 0; i < last - 1; ++i) {
                con.checkpoint();
                for (int j = i + 1; j < last; ++j)
                    if (sortsAfter(sorted[i], sorted[j])) {
                        std::swap(sorted[i], sorted[j]);
                        written[i] = written[j] = true;
                    }
            }
        }
        bool changed = false;
        for (int k = 0; k < last; ++k) {
            if (!written[k]) continue;
            const std::size_t at = static_cast<std::size_t>(k) * RandomFile::kRecordLength;
            if (bytes.size() < at + RandomFile::kRecordLength) bytes.resize(at + RandomFile::kRecordLength, '\0');
            bytes.replace(at, kNameWidth, fitName(sorted[k]));
            changed = true;
        }
        if (changed) file.replaceContents(bytes);
    }
    file.close();
}

// ---------------------------------------------------------------- The menu
const std::array<std::string, 9> kMenuLines = {
    "1) Upis radnika"_cp.str(),
    "2) Upis novog radnika"_cp.str(),
    "3) Upis osobnog dohotka"_cp.str(),
    "4) Izračunavanje poreza i prireza"_cp.str(),
    "5) Ispis datoteke"_cp.str(),
    "6) Ispis na printer"_cp.str(),
    "7) Promjena podataka o radniku"_cp.str(),
    "8) Razvrstavanje radnika po abecedi"_cp.str(),
    "9) Kraj"_cp.str(),
};

float menuChoice(Console& con) {
    con.clear();
    con.setColor(13);
    con.print(std::string(27, ' ') + "IZBORNIK");
    con.newLine();
    for (const std::string& line : kMenuLines) con.print(kBlanks21 + line);
    con.newLine();
    con.newLine();
    return con.inputNumber(kBlanks21 + "Izbor:");
}

}  // namespace

void payroll(Console& con) {
    con.clear();
    con.setCursor(5, 23);
    con.setColor(2);
    con.print("Zbirka Suite za računala (c) 2026"_cp);
    con.setCursor(12, 19);
    con.setColor(3, 6);
    con.print(" PROGRAM ZA OBRAČUN OSOBNOG DOHODKA "_cp);
    con.setCursor(20, 19);
    con.setColor(6, 3);
    float workerCount = con.inputNumber("Upišite broj radnika u poduzeću"_cp);
    con.clear();
    con.setColor(13, 0);

    // A choice is one of the nine only when it is exactly its number; anything else (0, 1.5, 10)
    // does nothing and the menu comes again.
    for (;;) {
        const float choice = menuChoice(con);
        if (choice == 1) {
            workerCount = con.inputNumber("Broj radnika:"_cp);
            enterWorkers(con, workerCount);
        } else if (choice == 2) {
            workerCount += 1;
            addWorker(con, recordNumber(workerCount));
        } else if (choice == 3) {
            enterIncomes(con, workerCount);
        } else if (choice == 4) {
            computeTax(con, workerCount);
        } else if (choice == 5) {
            listWorkers(con, workerCount);
        } else if (choice == 6) {
            printWorkers(con, workerCount);
        } else if (choice == 7) {
            changeNames(con, workerCount);
        } else if (choice == 8) {
            sortByName(con, workerCount);
        } else if (choice == 9) {
            con.end();
        }
    }
}
