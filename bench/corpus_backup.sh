# Sourced by the Deflate benchmarks, after servidor_banco.sh (with
# BANCO_VAZIO=1): fills CORPUS with what users back up, one folder per kind:
#   dump/        a real dump: the 2-million-row table "perf" and a small
#                rental-shop schema (films, customers, rentals, payments)
#   fonte/       source code (/usr/include)
#   documentos/  office documents: word-processor and spreadsheet files
#                (ZIP of XML, as office suites save them), CSV and HTML
#                reports, the PDF manuals this machine has
#   binarios/    programs and libraries (/usr/bin, about 100 MB)
#   comprimidos/ already-compressed files (.gz of /usr/share, random bytes)
CORPUS=${CORPUS:-$PASTA/corpus}
mkdir -p "$CORPUS"/{dump,fonte,documentos,binarios,comprimidos}
echo "building the corpus in $CORPUS ..."
sql <bench/tabelas_dump.sql
mariadb-dump --no-defaults -h127.0.0.1 -P"$PORTA" -ubench -pbench --single-transaction --quick \
  --routines --triggers bench perf >"$CORPUS/dump/perf.sql"
mariadb-dump --no-defaults -h127.0.0.1 -P"$PORTA" -ubench -pbench --single-transaction --quick \
  --routines --triggers bench filme cliente aluguel pagamento >"$CORPUS/dump/locadora.sql"
cp -a /usr/include/. "$CORPUS/fonte/"
# Programs in name order up to about 100 MB.
total=0
for f in /usr/bin/*; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  cp "$f" "$CORPUS/binarios/"
  total=$((total + $(stat -c %s "$f")))
  [ "$total" -lt $((100 << 20)) ] || break
done
find /usr/share/doc -name '*.pdf' -exec cp {} "$CORPUS/documentos/" \;
/usr/bin/python3 - "$CORPUS" <<'PY'
import os, random, sys, zipfile
raiz = sys.argv[1]
rng = random.Random(7)
palavras = ("relatório venda cliente fatura pagamento prazo entrega estoque produto "
            "pedido nota fiscal valor total desconto imposto filial região mês ano").split()
def frase():
    return " ".join(rng.choice(palavras) for _ in range(rng.randint(6, 18))).capitalize() + "."
# Word-processor and spreadsheet files: XML deflated inside a ZIP.
for i in range(150):
    corpo = "".join("<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % frase()
                    for _ in range(rng.randint(200, 3000)))
    with zipfile.ZipFile(os.path.join(raiz, "documentos", "contrato_%03d.docx" % i), "w",
                         zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("word/document.xml", "<w:document><w:body>%s</w:body></w:document>" % corpo)
        z.writestr("word/media/logo.png", rng.randbytes(rng.randint(5000, 60000)))
for i in range(80):
    linhas = "".join('<row r="%d"><c t="s"><v>%d</v></c><c><v>%.2f</v></c><c><v>%d</v></c></row>'
                     % (r, rng.randint(0, 500), rng.uniform(0, 1e5), rng.randint(1, 9999))
                     for r in range(rng.randint(500, 8000)))
    with zipfile.ZipFile(os.path.join(raiz, "documentos", "planilha_%03d.xlsx" % i), "w",
                         zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/worksheets/sheet1.xml", "<worksheet><sheetData>%s</sheetData></worksheet>"
                   % linhas)
for i in range(60):
    with open(os.path.join(raiz, "documentos", "vendas_%03d.csv" % i), "w") as f:
        for r in range(rng.randint(2000, 20000)):
            f.write("%d;%s;%s;%.2f;2024-%02d-%02d\n" % (r, rng.choice(palavras),
                    rng.choice(palavras), rng.uniform(0, 1e4), rng.randint(1, 12),
                    rng.randint(1, 28)))
    with open(os.path.join(raiz, "documentos", "relatorio_%03d.html" % i), "w") as f:
        f.write("<html><body>" + "".join("<p class='item'>%s</p>\n" % frase()
                                         for _ in range(rng.randint(500, 5000))) + "</body></html>")
# Already compressed: random bytes (photos, videos, archives).
for i in range(20):
    with open(os.path.join(raiz, "comprimidos", "video_%02d.mp4" % i), "wb") as f:
        f.write(rng.randbytes(rng.randint(1 << 20, 6 << 20)))
PY
find /usr/share -name '*.gz' -size +4k 2>/dev/null | sed -n '1,400p' | while read -r f; do
  cp "$f" "$CORPUS/comprimidos/$(echo "$f" | tr / _)"
done
du -sh "$CORPUS"/* | sed 's/^/  /'
