/*
 * Issues a certificate for each table row from a test authority and checks whether
 * certificate_check refuses it for the row's host. Two tables drive the tests: one varies the
 * names in the server's certificate, the other the name constraints of the intermediate above it.
 * A refusal is a message and acceptance is an empty string, so the tests compare text instead of a
 * flag. A last test passes chains that hold no readable certificate.
 */
#include "net/certificate_check.h"
#include "support_servers/test_certificate_authority.h"

#include <QtTest>

// Host names as browsers match them against a certificate's alternative names and its
// authorities' name constraints.
class TestCertificateCheck : public QObject {
    Q_OBJECT

private:
    // Shared by the rows of both tables; each row has its own server identity issued from it.
    TestCertificateAuthority authority;

private slots:
    void matches_host_names_data()
    {
        QTest::addColumn<QStringList>("dns_names");
        QTest::addColumn<QStringList>("ip_addresses");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");

        const QStringList none;
        const QString example = QStringLiteral("example.com");
        QTest::newRow("same name") << QStringList{example} << none << example << true;
        QTest::newRow("case and a final dot") << QStringList{QStringLiteral("Example.COM.")} << none
                                              << QStringLiteral("EXAMPLE.com") << true;
        QTest::newRow("other name")
            << QStringList{example} << none << QStringLiteral("example.org") << false;
        const QStringList wildcard{QStringLiteral("*.example.com")};
        QTest::newRow("wildcard, one label")
            << wildcard << none << QStringLiteral("a.example.com") << true;
        QTest::newRow("wildcard, two labels")
            << wildcard << none << QStringLiteral("a.b.example.com") << false;
        // The asterisk stands for exactly one label: "a" fits, "a.b" is one too many, and the bare
        // example.com leaves nothing for it to match.
        QTest::newRow("wildcard, no label") << wildcard << none << example << false;
        // By label count alone "*.com" would cover example.com; it is refused because only a
        // single label follows the asterisk.
        QTest::newRow("wildcard over a single label")
            << QStringList{QStringLiteral("*.com")} << none << example << false;
        QTest::newRow("partial wildcard") << QStringList{QStringLiteral("f*.example.com")} << none
                                          << QStringLiteral("foo.example.com") << false;
        QTest::newRow("wildcard not left-most")
            << QStringList{QStringLiteral("a.*.example.com")} << none
            << QStringLiteral("a.b.example.com") << false;
        QTest::newRow("IP address") << none << QStringList{QStringLiteral("127.0.0.1")}
                                    << QStringLiteral("127.0.0.1") << true;
        // The kind of entry counts as well as its text: an address is looked for among the IP
        // entries, so the same characters in a DNS entry do not match.
        QTest::newRow("IP address written as a DNS name")
            << QStringList{QStringLiteral("127.0.0.1")} << none << QStringLiteral("127.0.0.1")
            << false;
        QTest::newRow("IPv6 address")
            << none << QStringList{QStringLiteral("::1")} << QStringLiteral("::1") << true;
        QTest::newRow("other IPv6 address")
            << none << QStringList{QStringLiteral("fe80::1")} << QStringLiteral("::1") << false;
    }

    void matches_host_names()
    {
        QFETCH(QStringList, dns_names);
        QFETCH(QStringList, ip_addresses);
        QFETCH(QString, host);
        QFETCH(bool, accepted);

        CertificateShape shape;
        shape.dns_names = dns_names;
        shape.ip_addresses = ip_addresses;
        // The common name equals the host in every row, including the refused ones. Those rows
        // therefore also prove that a matching common name does not make up for alternative names
        // that do not match.
        shape.common_name = host.toUtf8();
        const QByteArray der = authority.issue_server_identity(shape).certificate.toDer();
        const QString refusal = certificate_check::refusal({der}, host);
        // The row's flag is compared with whether the message is empty, so the wording of a
        // refusal is not tested here.
        QVERIFY2(refusal.isEmpty() == accepted, qPrintable(refusal));
    }

    void weighs_name_constraints_data()
    {
        QTest::addColumn<QByteArray>("constraints");
        QTest::addColumn<QStringList>("dns_names");
        QTest::addColumn<QStringList>("ip_addresses");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("refused_name"); // empty: accepted

        const QByteArray example = "critical,permitted;DNS:example.com";
        const QStringList none;
        // A null string, which the test reads as empty and so as no refusal.
        const QString accepted;
        QTest::newRow("permitted name") << example << QStringList{QStringLiteral("example.com")}
                                        << none << QStringLiteral("example.com") << accepted;
        QTest::newRow("below a permitted name")
            << example << QStringList{QStringLiteral("a.example.com")} << none
            << QStringLiteral("a.example.com") << accepted;
        QTest::newRow("outside the permitted names")
            << example << QStringList{QStringLiteral("example.org")} << none
            << QStringLiteral("example.org") << QStringLiteral("example.org");
        // The host itself is permitted here. The refusal comes from other.org, which shows that
        // each name in the certificate is weighed, not just the one being visited.
        QTest::newRow("another name of the certificate outside")
            << example << QStringList{QStringLiteral("example.com"), QStringLiteral("other.org")}
            << none << QStringLiteral("example.com") << QStringLiteral("other.org");
        // With a leading dot the constraint covers names below example.com but not example.com
        // itself, unlike the form without the dot used above.
        QTest::newRow("only names below")
            << QByteArray("critical,permitted;DNS:.example.com")
            << QStringList{QStringLiteral("example.com")} << none << QStringLiteral("example.com")
            << QStringLiteral("example.com");
        // The host lies below both the permitted and the excluded name, and the exclusion wins.
        QTest::newRow("excluded below a permitted name")
            << QByteArray("critical,permitted;DNS:example.com,excluded;DNS:bad.example.com")
            << QStringList{QStringLiteral("a.bad.example.com")} << none
            << QStringLiteral("a.bad.example.com") << QStringLiteral("a.bad.example.com");
        // A constraint limits only names of its own kind, so a list of permitted DNS names leaves
        // an IP address free.
        QTest::newRow("addresses unconstrained by names")
            << example << none << QStringList{QStringLiteral("127.0.0.1")}
            << QStringLiteral("127.0.0.1") << accepted;
        const QByteArray ten = "critical,permitted;IP:10.0.0.0/255.0.0.0";
        QTest::newRow("permitted address range")
            << ten << none << QStringList{QStringLiteral("10.1.2.3")} << QStringLiteral("10.1.2.3")
            << accepted;
        QTest::newRow("outside the permitted addresses")
            << ten << none << QStringList{QStringLiteral("127.0.0.1")}
            << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
    }

    void weighs_name_constraints()
    {
        QFETCH(QByteArray, constraints);
        QFETCH(QStringList, dns_names);
        QFETCH(QStringList, ip_addresses);
        QFETCH(QString, host);
        QFETCH(QString, refused_name);

        CertificateShape shape;
        shape.dns_names = dns_names;
        shape.ip_addresses = ip_addresses;
        shape.intermediate_name_constraints = constraints;
        const ServerIdentity identity = authority.issue_server_identity(shape);
        // The server's certificate comes first and its issuer after it. The intermediate has to be
        // in the chain, since it is the certificate that carries the constraints.
        const QList<QByteArray> chain{identity.certificate.toDer(),
                                      identity.intermediates.front().toDer()};
        const QString expected =
            refused_name.isEmpty()
                ? QString()
                : QStringLiteral("The certificate's authority may not issue certificates for %1.")
                      .arg(refused_name);
        // The host matches one of the certificate's names in every row, so the constraints are the
        // only reason left to refuse. That is why the full check and the constraint check alone
        // must give the same message.
        QCOMPARE(certificate_check::refusal(chain, host), expected);
        QCOMPARE(certificate_check::constraint_refusal(chain, host), expected);
    }

    void refuses_what_it_cannot_read()
    {
        // An empty chain and undecodable bytes have separate messages, and both end in a refusal,
        // never in the empty string that means acceptance.
        QCOMPARE(certificate_check::refusal({}, QStringLiteral("example.com")),
                 QStringLiteral("The server presented no certificate."));
        QCOMPARE(certificate_check::refusal({QByteArray("not a certificate")},
                                            QStringLiteral("example.com")),
                 QStringLiteral("The certificate cannot be read."));
    }
};

QTEST_GUILESS_MAIN(TestCertificateCheck)
#include "tst_certificate_check.moc"
