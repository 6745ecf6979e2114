// The settings file's text as Windows reads it, through Qt's decoders. Windows-1252 stands for
// the ANSI code page: the one of the Western European and American Windows that Trellan's
// workstations run.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "platform/Settings.h"

namespace tn::platform {

namespace {

std::string Decoded(QStringDecoder decoder, std::string_view body) {
  const QString text = decoder.decode(QByteArrayView(body.data(), std::ssize(body)));
  return text.toStdString();
}

}  // namespace

std::string DecodeIniText(IniEncoding encoding, std::string_view body) {
  switch (encoding) {
    case IniEncoding::Utf16LE:
      return Decoded(QStringDecoder(QStringConverter::Utf16LE), body);
    case IniEncoding::Utf16BE:
      return Decoded(QStringDecoder(QStringConverter::Utf16BE), body);
    case IniEncoding::Utf8:
      return Decoded(QStringDecoder(QStringConverter::Utf8), body);
    case IniEncoding::Utf8OrAnsi:
      break;
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8.decode(QByteArrayView(body.data(), std::ssize(body)));
  if (!utf8.hasError()) return text.toStdString();
  return Decoded(QStringDecoder("windows-1252"), body);
}

}  // namespace tn::platform
