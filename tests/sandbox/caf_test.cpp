#include "crypto/caf.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <quarlo/types.hpp>

#include "core/base64.hpp"
#include "core/charset.hpp"
#include "image_checks.hpp"
#include "sandbox_error.hpp"

namespace QuarloSandbox {
namespace {

using checks::TestAuthority;
using checks::TestCaf;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text with every <name> and </name> tag renamed.
std::string Renamed(const std::string& text, const std::string& name, const std::string& to) {
  return Replaced(Replaced(text, "<" + name + ">", "<" + to + ">"), "</" + name + ">",
                  "</" + to + ">");
}

// The element text between <name> and </name> in a document.
std::string Between(const std::string& text, const std::string& name) {
  const std::size_t open = text.find("<" + name + ">");
  const std::size_t close = text.find("</" + name + ">");
  if (open == std::string::npos || close == std::string::npos) return {};
  const std::size_t begin = open + name.size() + 2;
  return text.substr(begin, close - begin);
}

// The way real CAF files come: a line per element and ISO-8859-1 bytes under a declaration
// that names no encoding.
std::string AsAuthorityFile(const Caf& caf) {
  std::string text = caf.xml.substr(caf.xml.find("<AUTORIZACION>"));
  for (std::size_t at = 0; (at = text.find("><", at)) != std::string::npos; at += 3) {
    text.replace(at, 2, ">\n<");
  }
  const QuarloCliente::Bytes latin1 = QuarloCliente::detail::Utf8ToLatin1(text);
  return "<?xml version=\"1.0\"?>\n" + std::string(latin1.begin(), latin1.end());
}

void ExpectRefused(const std::string& xml, const std::string& words) {
  try {
    ParseCaf(xml);
    ADD_FAILURE() << "accepted a CAF that should fail with: " << words;
  } catch (const SandboxError& error) {
    EXPECT_EQ(error.status(), 400);
    EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
  }
}

TEST(Caf, IssuedCafCarriesItsGrantAndAWorkingKeyPairAndParsesBack) {
  const Caf& caf = TestCaf();
  EXPECT_EQ(caf.xml.rfind("<?xml", 0), 0U);
  EXPECT_EQ(caf.cafXml.rfind("<CAF version=\"1.0\"><DA><RE>76192083-9</RE>", 0), 0U);
  EXPECT_NE(caf.cafXml.find("<RS>Comercial Ñuñoa &amp; Cía. Ltda.</RS>"), std::string::npos);
  EXPECT_NE(caf.cafXml.find("<RNG><D>1</D><H>500</H></RNG>"), std::string::npos);
  EXPECT_NE(caf.cafXml.find("<FRMA algoritmo=\"SHA1withRSA\">"), std::string::npos);
  EXPECT_EQ(caf.fechaAutorizacion, QuarloCliente::FormatDate(QuarloCliente::Now(), "yyyy-MM-dd"));
  EXPECT_EQ(caf.idk, 100);
  EXPECT_EQ(QuarloCliente::detail::DecodeBase64(caf.modulusBase64).size(), 64U);
  EXPECT_EQ(caf.exponentBase64, "AQAB");
  EXPECT_EQ(caf.privateKeyPem.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0U);
  EXPECT_NE(caf.xml.find("<RSAPUBK>-----BEGIN PUBLIC KEY-----"), std::string::npos);

  const Caf parsed = ParseCaf(caf.xml);
  EXPECT_EQ(parsed.rutEmisor, caf.rutEmisor);
  EXPECT_EQ(parsed.razonSocial, "Comercial Ñuñoa & Cía. Ltda.");
  EXPECT_EQ(parsed.tipoDte, 33);
  EXPECT_EQ(parsed.desde, 1);
  EXPECT_EQ(parsed.hasta, 500);
  EXPECT_EQ(parsed.fechaAutorizacion, caf.fechaAutorizacion);
  EXPECT_EQ(parsed.idk, 100);
  EXPECT_EQ(parsed.modulusBase64, caf.modulusBase64);
  EXPECT_EQ(parsed.exponentBase64, caf.exponentBase64);
  EXPECT_EQ(parsed.privateKeyPem, caf.privateKeyPem);
  EXPECT_EQ(parsed.cafXml, caf.cafXml);
  EXPECT_TRUE(CafSignedBy(parsed, TestAuthority()));
}

TEST(Caf, SignatureBelongsToTheAuthorityAndToTheGrantAsIssued) {
  const Caf& caf = TestCaf();
  EXPECT_TRUE(CafSignedBy(caf, TestAuthority()));
  EXPECT_FALSE(CafSignedBy(caf, AuthorityKey::Generate()));

  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<H>500</H>", "<H>5000</H>"}, {"<TD>33</TD>", "<TD>34</TD>"}, {"Ñuñoa", "Nunoa"}}) {
    Caf forged = caf;
    forged.cafXml = Replaced(caf.cafXml, from, to);
    EXPECT_FALSE(CafSignedBy(forged, TestAuthority())) << to;
  }
  Caf noSignature = caf;
  noSignature.cafXml = Replaced(caf.cafXml, Between(caf.cafXml, "FRMA"), "no es base64!");
  EXPECT_FALSE(CafSignedBy(noSignature, TestAuthority()));
}

TEST(Caf, AuthorityFileWithLineBreaksAndLatin1BytesReadsAsTheSameGrant) {
  const Caf parsed = ParseCaf(AsAuthorityFile(TestCaf()));
  EXPECT_EQ(parsed.razonSocial, "Comercial Ñuñoa & Cía. Ltda.");
  EXPECT_EQ(parsed.hasta, 500);
  // Spacing between elements is not part of what the authority signed.
  EXPECT_EQ(parsed.cafXml, TestCaf().cafXml);
  EXPECT_TRUE(CafSignedBy(parsed, TestAuthority()));
  EXPECT_NE(parsed.xml.find("Ñuñoa"), std::string::npos);
}

TEST(Caf, MalformedOrInconsistentCafsAreRefusedWithTheReason) {
  const std::string good = TestCaf().xml;
  const Caf other = IssueTestCaf("76192083-9", "Otra", 33, 1, 10, TestAuthority());
  ExpectRefused("", "no es un documento XML");
  ExpectRefused("<AUTORIZACION><CAF>", "no es un documento XML");
  ExpectRefused("<DTE/>", "AUTORIZACION");
  ExpectRefused(Renamed(good, "DA", "DX"), "CAF/DA");
  ExpectRefused(Replaced(good, "<TD>33</TD>", "<TD>treinta</TD>"), "DA/TD");
  ExpectRefused(Replaced(good, "<D>1</D>", "<D>uno</D>"), "DA/RNG");
  ExpectRefused(Replaced(good, "<H>500</H>", "<H>99999999999999999999</H>"), "DA/RNG");
  ExpectRefused(Replaced(good, "<D>1</D>", "<D>501</D>"), "rango");
  ExpectRefused(Replaced(good, "<M>", "<M>%%"), "RSAPK");
  ExpectRefused(Renamed(good, "RSASK", "CLAVE"), "RSASK");
  ExpectRefused(Replaced(good, Between(good, "RSASK"), "-----BEGIN RSA PRIVATE KEY-----"), "RSASK");
  ExpectRefused(Replaced(good, Between(good, "RSASK"), other.privateKeyPem), "no corresponde");
  ExpectRefused(Replaced(good, Between(good, "RSAPUBK"), Between(other.xml, "RSAPUBK")), "RSAPUBK");
}

TEST(Caf, IssuingCutsTheNameToFortyCharactersAndRefusesGrantsThatCannotExist) {
  const Caf longName =
      IssueTestCaf("76192083-9", "Sociedad Agrícola y Ganadera Ñuble Río Ñireco Limitada", 33, 1,
                   10, TestAuthority());
  EXPECT_EQ(longName.razonSocial, "Sociedad Agrícola y Ganadera Ñuble Río Ñ");
  EXPECT_EQ(ParseCaf(longName.xml).razonSocial, longName.razonSocial);

  for (const auto& [tipo, desde, hasta] :
       std::vector<std::tuple<int, long, long>>{{33, 0, 10}, {33, 10, 9}, {0, 1, 10}}) {
    try {
      IssueTestCaf("76192083-9", "Emisor", tipo, desde, hasta, TestAuthority());
      ADD_FAILURE() << tipo << " " << desde << ".." << hasta;
    } catch (const SandboxError& error) {
      EXPECT_EQ(error.status(), 400);
    }
  }
  EXPECT_THROW(IssueTestCaf("", "Emisor", 33, 1, 10, TestAuthority()), SandboxError);
  EXPECT_THROW(IssueTestCaf("1-9", "E", 33, 1, 10, AuthorityKey{"no es una clave", ""}),
               SandboxError);
}

TEST(Caf, AuthorityKeyFileIsCreatedPrivateOnceAndReadBackAfterwards) {
  const checks::TempDir dir;
  const std::string path = (dir.path() / "autoridad.pem").string();
  const AuthorityKey created = AuthorityKey::LoadOrCreate(path);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  const AuthorityKey loaded = AuthorityKey::LoadOrCreate(path);
  EXPECT_EQ(loaded.publicPem, created.publicPem);
  const Caf caf = IssueTestCaf("76192083-9", "Emisor", 39, 1, 10, created);
  EXPECT_TRUE(CafSignedBy(caf, loaded));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left behind";
}

TEST(Caf, AuthorityKeyFileThatCannotBeUsedIsAServerError) {
  const checks::TempDir dir;
  const auto garbage = dir.path() / "basura.pem";
  checks::WriteFile(garbage, {'n', 'o'});
  for (const std::string& path : {garbage.string(), (dir.path() / "falta" / "k.pem").string()}) {
    try {
      AuthorityKey::LoadOrCreate(path);
      ADD_FAILURE() << path;
    } catch (const SandboxError& error) {
      EXPECT_EQ(error.status(), 500);
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace QuarloSandbox
