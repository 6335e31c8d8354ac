#!/usr/bin/python3
"""Builds a tree of mixed files for the file backup benchmark: large text
files, already-compressed files (random bytes) and thousands of small files.
Usage: gerar_arvore_arquivos.py PASTA [MEGABYTES]  (default about 500 MB).
       gerar_arvore_arquivos.py --dump ARQUIVO MEGABYTES: one file laid out as
       a database dump is (a table definition, then multi-row INSERTs of
       about 800 kB each, up to MEGABYTES MiB), without a database server."""
import os
import random
import sys

def palavras(rng, n):
    silabas = ["ba", "ce", "di", "fo", "gu", "la", "me", "ni", "po", "ru", "sa", "te",
               "vi", "xo", "za", "ção", "ões", "ar", "er", "ir"]
    return ["".join(rng.choice(silabas) for _ in range(rng.randint(1, 4))) for _ in range(n)]

def texto(rng, vocab, tamanho):
    linhas, total = [], 0
    while total < tamanho:
        if rng.random() < 0.5:
            linha = "INSERT INTO `vendas` VALUES (%d,'%s','%s',%d.%02d,'2024-%02d-%02d');\n" % (
                rng.randint(1, 10**7), rng.choice(vocab), " ".join(rng.choices(vocab, k=3)),
                rng.randint(0, 99999), rng.randint(0, 99), rng.randint(1, 12), rng.randint(1, 28))
        else:
            linha = " ".join(rng.choices(vocab, k=rng.randint(4, 16))) + "\n"
        linhas.append(linha)
        total += len(linha)
    return "".join(linhas).encode()[:tamanho]

def dump(caminho, mb):
    rng = random.Random(2026)
    vocab = palavras(rng, 5000)
    alvo = mb << 20
    with open(caminho, "wb") as f:
        f.write(b"-- dump\nSET NAMES utf8mb4;\nDROP TABLE IF EXISTS `perf`;\n"
                b"CREATE TABLE `perf` (`id` int NOT NULL, `nome` varchar(64), `texto` text,"
                b" `valor` decimal(10,2), `quando` datetime, PRIMARY KEY (`id`));\n"
                b"LOCK TABLES `perf` WRITE;\n")
        escrito, linha = f.tell(), 1
        while escrito < alvo:
            linhas = []
            for _ in range(8000):
                linhas.append("(%d,'%s','%s',%d.%02d,'20%02d-%02d-%02d %02d:%02d:%02d')" % (
                    linha, rng.choice(vocab), " ".join(rng.choices(vocab, k=rng.randint(2, 8))),
                    rng.randint(0, 99999), rng.randint(0, 99), rng.randint(10, 26),
                    rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                    rng.randint(0, 59), rng.randint(0, 59)))
                linha += 1
            bloco = ("INSERT INTO `perf` VALUES " + ",".join(linhas) + ";\n").encode()
            f.write(bloco)
            escrito = f.tell()
        f.write(b"UNLOCK TABLES;\n")

def main():
    if sys.argv[1] == "--dump":
        dump(sys.argv[2], int(sys.argv[3]))
        return
    pasta = sys.argv[1]
    mb = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    rng = random.Random(2024)
    vocab = palavras(rng, 5000)
    escala = mb / 500.0
    # About 40% text in large files, 40% already compressed, 20% small files.
    for i in range(int(20 * escala) or 1):
        d = os.path.join(pasta, "documentos", "ano%d" % (2015 + i % 8))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "relatório_%03d.sql" % i), "wb") as f:
            f.write(texto(rng, vocab, 10 << 20))
    for i in range(int(40 * escala) or 1):
        d = os.path.join(pasta, "fotos", "álbum%d" % (i % 5))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "foto_%03d.jpg" % i), "wb") as f:
            f.write(os.urandom(rng.randint(2 << 20, 8 << 20)))
    n_pequenos = int(5000 * escala) or 1
    for i in range(n_pequenos):
        d = os.path.join(pasta, "pequenos", "p%02d" % (i % 50), "q%d" % (i % 7))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "nota_%05d.txt" % i), "wb") as f:
            if i % 4 == 0:
                f.write(os.urandom(rng.randint(1000, 40000)))
            else:
                f.write(texto(rng, vocab, rng.randint(500, 40000)))
    os.makedirs(os.path.join(pasta, "vazia"), exist_ok=True)

main()
