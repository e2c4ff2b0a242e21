// Saves new cards into a card file through the data layer, forever, until it
// is killed: the child of the crash test. After each save returns it writes
// the card's name and a newline to standard output, unbuffered, before the
// next save begins.
//
//   crash_saver FILE PREFIX

#include "CardStore.h"
#include "Field.h"
#include "Query.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: crash_saver FILE PREFIX\n", stderr);
        return 2;
    }
    store::CardList list;
    list.setCardFile(QFile::decodeName(argv[1]));
    dataset::Query &cards = *list.ADOQuery1;
    try {
        list.ReloadCards();
        for (int n = 1;; ++n) {
            const QByteArray name = QByteArray(argv[2]) + '-' + QByteArray::number(n);
            cards.Append();
            cards.FieldByName(QStringLiteral("Name"))->SetAsString(QString::fromUtf8(name));
            cards.FieldByName(QStringLiteral("Dept"))->SetAsString(QStringLiteral("崩溃测试公司"));
            cards.FieldByName(QStringLiteral("Des"))
                ->SetAsString(QStringLiteral("每次保存都完整写入，或者完全不写").repeated(6));
            cards.Post();
            const QByteArray line = name + '\n';
            if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
                return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "crash_saver: %s\n", error.what());
        return 1;
    }
}
