# Demo sandbox for scripts/run: a MariaDB server with a small company database and an OpenSSH
# server with a backup account, both private to one folder on 127.0.0.1, plus the INI that
# points the login pages at them. Sourced by scripts/run; needs root (it makes an account).
#   sandbox_iniciar   starts both servers, writes $SANDBOX/OrvaSuporte.ini, prints the logins
#   sandbox_parar     stops both servers, removes the account and the folder
# All of it belongs to the shell that sourced this file: once that shell has ended, even by
# kill -9, a watchdog runs "sandbox.sh parar PASTA"; sandbox_iniciar first removes sandboxes
# whose shell has ended. The account carries our mark and a new password each run.

SANDBOX_ESTE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sandbox.sh
SANDBOX_FIXTURES=$(cd "$(dirname "$SANDBOX_ESTE")/../tests/fixtures" && pwd)
source "$SANDBOX_FIXTURES/dono.sh"
SANDBOX_CONTA=${ORVA_SANDBOX_CONTA:-orvademo}
SANDBOX_SENHA_SSH=
SANDBOX_USUARIO_BD=demo
SANDBOX_SENHA_BD=
SANDBOX_BD=orva_comercial
SANDBOX=

sandbox_parar() {
  [ -n "$SANDBOX" ] && [ -d "$SANDBOX" ] || return 0
  echo "Parando a sandbox..."
  "$SANDBOX_FIXTURES/mariadb/parar.sh" "$SANDBOX/mariadb" || true
  bash "$SANDBOX_FIXTURES/sshd/sshd-teste.sh" parar "$SANDBOX/sshd" "$SANDBOX_CONTA" || true
  if [ -f "$SANDBOX/vigia.pid" ]; then
    vigia_parar "$(cat "$SANDBOX/vigia.pid")"
  fi
  rm -rf "$SANDBOX"
  SANDBOX=
}

# Sandboxes of runs that ended without stopping them (machine off, watchdog killed).
sandbox_sobras() {
  local pasta pid inicio
  for pasta in /tmp/orva-sandbox.*; do
    [ -f "$pasta/dono" ] || continue
    read -r pid inicio <"$pasta/dono" || continue
    dono_vivo "$pid" "$inicio" || bash "$SANDBOX_ESTE" parar "$pasta" >/dev/null
  done
}

# What the maker would leave on its server: a delivery area and a customer's temp folder.
sandbox_arquivos_remotos() {
  local casa
  casa=$(getent passwd "$SANDBOX_CONTA" | cut -d: -f6)
  rm -rf "$casa/entrega" "$casa/dados"
  mkdir -p "$casa/entrega/Manuais" "$casa/entrega/Notas fiscais" "$casa/dados/temp" "$SANDBOX/pacote"
  printf 'Leia-me da entrega de exemplo.\r\n' >"$casa/entrega/LEIAME.txt"
  printf 'Manual do sistema (exemplo).\r\n' >"$casa/entrega/Manuais/manual.txt"
  printf 'Nota fiscal 001 — março\r\n' >"$casa/entrega/Notas fiscais/nota março.txt"
  printf 'Arquivos do sistema (exemplo).\r\n' >"$SANDBOX/pacote/sistema.txt"
  (cd "$SANDBOX/pacote" && 7zz a -bso0 -bsp0 "$casa/entrega/sistema.7z" sistema.txt)
  printf 'Relatório deixado pelo suporte.\r\n' >"$casa/dados/temp/relatorio.txt"
  rm -rf "$SANDBOX/pacote"
  chown -R "$SANDBOX_CONTA" "$casa/entrega" "$casa/dados"
}

sandbox_iniciar() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "A sandbox cria uma conta de sistema: execute como root (sudo scripts/run)," >&2
    echo "ou use scripts/run --real para abrir o assistente sem ela." >&2
    exit 1
  fi
  sandbox_sobras
  conta_livre "$SANDBOX_CONTA" || exit 1
  SANDBOX=$(mktemp -d /tmp/orva-sandbox.XXXXXX)
  chmod 755 "$SANDBOX"
  local inicio
  inicio=$(dono_inicio $$)
  echo "$$ $inicio" >"$SANDBOX/dono"
  vigia_iniciar $$ "$inicio" bash "$SANDBOX_ESTE" parar "$SANDBOX" >"$SANDBOX/vigia.pid"
  SANDBOX_SENHA_SSH=$(senha_aleatoria 10)
  SANDBOX_SENHA_BD=$(senha_aleatoria 10)

  # This sandbox's watchdog stops both servers: theirs would race with it.
  ORVA_SEM_VIGIA=1 "$SANDBOX_FIXTURES/mariadb/iniciar.sh" "$SANDBOX/mariadb" >/dev/null
  local porta_bd socket
  porta_bd=$(sed -n 's/^porta=//p' "$SANDBOX/mariadb/servidor.info")
  socket=$(sed -n 's/^socket=//p' "$SANDBOX/mariadb/servidor.info")
  mariadb --no-defaults --socket="$socket" -uroot <<SQL
CREATE USER '$SANDBOX_USUARIO_BD'@'%' IDENTIFIED BY '$SANDBOX_SENHA_BD';
GRANT ALL PRIVILEGES ON \`$SANDBOX_BD\`.* TO '$SANDBOX_USUARIO_BD'@'%';
GRANT SELECT ON mysql.proc TO '$SANDBOX_USUARIO_BD'@'%';
GRANT PROCESS ON *.* TO '$SANDBOX_USUARIO_BD'@'%';
-- "Restauração" makes restaurado_* databases and recreates objects whose definer is root.
GRANT ALL PRIVILEGES ON \`restaurado\_%\`.* TO '$SANDBOX_USUARIO_BD'@'%';
GRANT SET USER ON *.* TO '$SANDBOX_USUARIO_BD'@'%';
CREATE DATABASE $SANDBOX_BD CHARACTER SET utf8mb4;
USE $SANDBOX_BD;
CREATE TABLE licenca (versao VARCHAR(20) NOT NULL) ENGINE=InnoDB;
INSERT INTO licenca VALUES ('4.0.0');
CREATE TABLE cliente (
  id INT PRIMARY KEY AUTO_INCREMENT, nome VARCHAR(100) NOT NULL, cidade VARCHAR(60),
  saldo DECIMAL(12,2) NOT NULL DEFAULT 0) ENGINE=InnoDB;
INSERT INTO cliente (nome, cidade, saldo) VALUES
  ('Mercado São Jorge', 'Curitiba', 1520.40), ('Padaria Pão Quente', 'Joinville', 0),
  ('Açougue do Zé', 'Londrina', -87.10), ('Farmácia Boa Saúde', 'Maringá', 312.00);
CREATE TABLE produto (
  id INT PRIMARY KEY AUTO_INCREMENT, descricao VARCHAR(100) NOT NULL,
  preco DECIMAL(10,2) NOT NULL, estoque INT NOT NULL DEFAULT 0) ENGINE=InnoDB;
INSERT INTO produto (descricao, preco, estoque) VALUES
  ('Café torrado 500 g', 18.90, 120), ('Açúcar cristal 1 kg', 4.79, 300),
  ('Leite integral 1 l', 5.49, 240), ('Pão francês kg', 14.00, 35);
CREATE TABLE pedido (
  id INT PRIMARY KEY AUTO_INCREMENT, cliente_id INT NOT NULL, emitido DATETIME NOT NULL,
  total DECIMAL(12,2) NOT NULL DEFAULT 0,
  FOREIGN KEY (cliente_id) REFERENCES cliente(id)) ENGINE=InnoDB;
CREATE TABLE pedido_item (
  pedido_id INT NOT NULL, produto_id INT NOT NULL, quantidade INT NOT NULL,
  preco DECIMAL(10,2) NOT NULL, PRIMARY KEY (pedido_id, produto_id),
  FOREIGN KEY (pedido_id) REFERENCES pedido(id),
  FOREIGN KEY (produto_id) REFERENCES produto(id)) ENGINE=InnoDB;
INSERT INTO pedido (cliente_id, emitido, total) VALUES
  (1, '2026-03-02 09:15:00', 113.40), (2, '2026-03-03 16:40:00', 23.95);
INSERT INTO pedido_item VALUES (1, 1, 6, 18.90), (2, 2, 5, 4.79);
CREATE PROCEDURE estoque_baixo(IN limite INT)
  SELECT descricao, estoque FROM produto WHERE estoque < limite ORDER BY estoque;
SQL

  ORVA_SEM_VIGIA=1 bash "$SANDBOX_FIXTURES/sshd/sshd-teste.sh" iniciar "$SANDBOX/sshd" \
    "$SANDBOX_CONTA" >/dev/null
  # An easy password to type in place of the test fixture's awkward one.
  printf '%s:%s\n' "$SANDBOX_CONTA" "$SANDBOX_SENHA_SSH" | chpasswd
  sandbox_arquivos_remotos
  local porta_ssh impressao
  porta_ssh=$(sed -n 's/^porta=//p' "$SANDBOX/sshd/info")
  impressao=$(sed -n 's/^impressao=//p' "$SANDBOX/sshd/info")

  # The server's key is pinned, and the logins below let "orvasuporte backup --senhas-stdin" run
  # at once ("Agendar este backup" on the backup's final page rewrites them).
  cat >"$SANDBOX/OrvaSuporte.ini" <<INI
[OrvaSuporte]
Tipo=Ambos
BancosDados=$SANDBOX_BD,orva_fiscal,orva_financeiro,orva_estoque,orva_folha,orva_contabil
BDHost=127.0.0.1
BDPorta=$porta_bd
ServidorBackup=127.0.0.1
ServidorBackupPorta=$porta_ssh
ServidorBackupChave=$impressao
ChavesPacotes=$SANDBOX/chaves/orva-demo.pub.pem
ChaveRecuperacao=$SANDBOX/chaves/recuperacao-demo.crt
Empresa=Padaria Exemplo
BancoDados=$SANDBOX_BD
BDUsuario=$SANDBOX_USUARIO_BD
ServidorBackupUsuario=$SANDBOX_CONTA
ArquivosExtras=$SANDBOX/extras/leia-me.txt
INI
  mkdir -p "$SANDBOX/extras"
  printf 'Arquivo extra do backup de exemplo.\r\n' >"$SANDBOX/extras/leia-me.txt"
  # The demo update packages for the "Atualização" task (the database reports version 4.0.0):
  # one signed with a demo key pair made for this sandbox alone, which its INI trusts in place
  # of the maker's key, and one unsigned, as packages made before signing are.
  mkdir -m 700 "$SANDBOX/chaves"
  (umask 077 && openssl genpkey -algorithm ed25519 -out "$SANDBOX/chaves/orva-demo.pem")
  openssl pkey -in "$SANDBOX/chaves/orva-demo.pem" -pubout -out "$SANDBOX/chaves/orva-demo.pub.pem"
  # The backups are encrypted for a demo recovery pair of this sandbox alone, in place of the
  # maker's certificate.
  (umask 077 && openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Orva demo recuperacao" \
    -keyout "$SANDBOX/chaves/recuperacao-demo.key" -out "$SANDBOX/chaves/recuperacao-demo.crt" \
    2>/dev/null)
  "$(dirname "$SANDBOX_ESTE")/pacote-exemplo" --chave "$SANDBOX/chaves/orva-demo.pem" \
    --ini "$SANDBOX/OrvaSuporte.ini" "$SANDBOX/atualizacao-exemplo.7z" >/dev/null
  "$(dirname "$SANDBOX_ESTE")/pacote-exemplo" "$SANDBOX/atualizacao-sem-assinatura.7z" >/dev/null
  # The wizard's known-hosts file stays in the sandbox, not in the user's own settings.
  mkdir -p "$SANDBOX/config"
  export XDG_CONFIG_HOME="$SANDBOX/config"

  cat <<TXT

Sandbox pronta em $SANDBOX
  Banco de dados   host 127.0.0.1  porta $porta_bd
                   banco $SANDBOX_BD  usuário $SANDBOX_USUARIO_BD  senha $SANDBOX_SENHA_BD
                   (empresa: qualquer nome, por exemplo "Padaria Exemplo")
  Servidor backup  host 127.0.0.1  porta $porta_ssh
                   usuário $SANDBOX_CONTA  senha $SANDBOX_SENHA_SSH
                   chave do servidor $impressao (fixada em ServidorBackupChave: nada é perguntado)
  Pacote de atualização de exemplo: $SANDBOX/atualizacao-exemplo.7z
                   (assinado com a chave de demonstração orva-demo, em que esta sandbox confia)
  O mesmo pacote sem assinatura:     $SANDBOX/atualizacao-sem-assinatura.7z (pede confirmação)
  Os backups enviados ficam em ~$SANDBOX_CONTA/backup/ até o assistente terminar, criptografados;
  cada um se abre com o código de recuperação (mostrado no primeiro backup) ou com a chave de
  demonstração: $BUILD/app/orvasuporte chave abrir --chave $SANDBOX/chaves/recuperacao-demo.key ARQUIVO.7z.chave
  "Restauração" os traz de volta para um banco novo restaurado_* (o usuário $SANDBOX_USUARIO_BD pode criá-los);
  para "Download de arquivo" há arquivos em entrega/ e, com o diretório base "dados", em dados/temp/.
  Backup sem o assistente, noutro terminal (as senhas na entrada padrão, uma por linha):
    printf '%s\\n%s\\n' '$SANDBOX_SENHA_BD' '$SANDBOX_SENHA_SSH' |
      $BUILD/app/orvasuporte backup --ini $SANDBOX/OrvaSuporte.ini --senhas-stdin
  As senhas valem só para esta execução. Ao fim, mesmo se o script for interrompido, os dois
  servidores param e a conta $SANDBOX_CONTA e a pasta da sandbox são removidas.

TXT
}

if [ "${BASH_SOURCE[0]}" = "$0" ] && [ "${1:-}" = parar ]; then
  SANDBOX=$2
  sandbox_parar
fi
