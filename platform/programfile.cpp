#include "programfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#ifndef Q_OS_WIN
#include <elf.h>
#endif

#include <cstring>

namespace {

#ifdef Q_OS_WIN

// "MZ" header, "PE\0\0" signature, machine, characteristics: the kind of program, or empty for
// a file that is no executable image.
QByteArray programKind(const QByteArray &head, qint64 size)
{
    constexpr quint16 ExecutableImage = 0x0002;
    constexpr quint16 Library = 0x2000;
    if (size < MinimumProgramBytes || head.size() < 0x40 || !head.startsWith("MZ"))
        return {};
    const quint32 pe = qFromLittleEndian<quint32>(head.constData() + 0x3c);
    if (pe > quint32(head.size() - 24) || std::memcmp(head.constData() + pe, "PE\0\0", 4) != 0)
        return {};
    const quint16 machine = qFromLittleEndian<quint16>(head.constData() + pe + 4);
    const quint16 characteristics = qFromLittleEndian<quint16>(head.constData() + pe + 22);
    if (!(characteristics & ExecutableImage) || (characteristics & Library))
        return {};
    return QByteArray("PE ") + QByteArray::number(machine);
}

QString runningProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

#else

// The ELF class this program was built as; a candidate of another class is refused before its
// header is read, so the header is read in this class's layout and byte order.
#if defined(__LP64__)
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char OwnClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char OwnClass = ELFCLASS32;
#endif
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr unsigned char OwnByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char OwnByteOrder = ELFDATA2MSB;
#endif

// Class, byte order and machine of an ELF executable, or empty for a file that is none.
QByteArray programKind(const QByteArray &head, qint64 size)
{
    if (size < MinimumProgramBytes || head.size() < qsizetype(sizeof(Header)))
        return {};
    Header header;
    std::memcpy(&header, head.constData(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != OwnClass ||
        header.e_ident[EI_DATA] != OwnByteOrder || header.e_ident[EI_VERSION] != EV_CURRENT)
        return {};
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN)
        return {};
    // A program is loaded by its program header table: it must be there, whole.
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader) ||
        header.e_phoff > quint64(size) ||
        quint64(header.e_phnum) * header.e_phentsize > quint64(size) - header.e_phoff)
        return {};
    return QByteArray("ELF ") + QByteArray::number(OwnClass) + ' ' +
           QByteArray::number(OwnByteOrder) + ' ' + QByteArray::number(header.e_machine);
}

QString runningProgramPath()
{
    // Names the running file even when it was started through a link or has since been
    // replaced.
    return QStringLiteral("/proc/self/exe");
}

#endif

QByteArray runningProgramKind()
{
    static const QByteArray kind = [] {
        QFile self(runningProgramPath());
        if (!self.open(QIODevice::ReadOnly))
            return QByteArray();
        return programKind(self.read(ProgramHeadBytes), self.size());
    }();
    return kind;
}

} // namespace

bool isProgramForThisSystem(const QByteArray &head, qint64 size)
{
    const QByteArray kind = programKind(head, size);
    return !kind.isEmpty() && kind == runningProgramKind();
}
